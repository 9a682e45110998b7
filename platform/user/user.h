// The window and message layer: windows, messages between threads and processes, dialogs from
// templates kept as data, message boxes, menus, resources and painting. Include this one header.
#pragma once

#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/published_windows.h"
#include "platform/user/quit_signals.h"
#include "platform/user/resources.h"
#include "platform/user/user_types.h"
#include "platform/user/window.h"
