// The kernel's services as the program uses them.
#pragma once

#include "platform/kernel/file_services.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/process.h"
