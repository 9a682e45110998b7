// The process-wide registration of FFmpeg's formats and codecs, done once before the first
// capture.
#pragma once

// Registers the library's formats and codecs on the first call of the process; later calls do
// nothing. Since FFmpeg 4 every format and codec is registered when the library loads, so the
// registration itself is empty: the step and its flag stay so that the order of a capture
// (register, allocate, open, ...) reads as it always has.
void RegisterFormatsOnce();
