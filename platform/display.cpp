/*
 * Defines the colours that pixel values index, from 0 black to 15 white, each component on a scale
 * of 0 to 255.
 */
#include "platform/display.h"

namespace brenix::platform {

const std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

} // namespace brenix::platform
