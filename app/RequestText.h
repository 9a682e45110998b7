// The text of a request message, read from its copy-data block.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/user/user.h"

// The bytes of the block up to its first zero byte, never beyond its cbData bytes: a block
// without a zero byte is taken up to its end. A missing block or a null lpData gives an empty
// text.
CString RequestTextOf(const COPYDATASTRUCT* pCopyDataStruct);
