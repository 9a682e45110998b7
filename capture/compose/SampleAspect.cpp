/*
 * Picks the shape of a picture's pixels: the frame's own ratio first, then the stream's, then the
 * codec parameters', taking the first whose numerator and denominator are both positive.
 */
#include "capture/compose/SampleAspect.h"

#include <climits>
#include <initializer_list>

AVRational ChooseSampleAspect(AVRational frame, AVRational stream, AVRational codec) {
    for (const AVRational ratio : {frame, stream, codec}) {
        if (ratio.num > 0 && ratio.den > 0) {
            AVRational reduced{};
            // Reducing with INT_MAX as the bound turns 32:24 into 4:3, so equal shapes get equal
            // numbers.
            av_reduce(&reduced.num, &reduced.den, ratio.num, ratio.den, INT_MAX);
            return reduced;
        }
    }
    return kSquarePixels;
}

AVRational SampleAspectOf(const AVFrame* pFrame, const AVStream* pStream) {
    return ChooseSampleAspect(pFrame->sample_aspect_ratio, pStream->sample_aspect_ratio,
                              pStream->codecpar->sample_aspect_ratio);
}
