// The program's resources as data: dialog templates 100 (About box) and 102 (request window),
// string 101 and icon 128.
#pragma once

#include "platform/user/resources.h"

// The table that start-up registers with the window layer. Static data: valid for the whole
// process.
const RESOURCETABLE& ZelkarResources();

// The templates, for tests that check their fields.
const DLGTEMPLATEDATA& AboutBoxTemplate();
const DLGTEMPLATEDATA& RequestWindowTemplate();
