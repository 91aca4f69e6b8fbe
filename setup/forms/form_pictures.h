// The pictures of the engine's own forms, drawn here: small anti-aliased drawings turned into the picture
// files the forms' TImage controls carry. The retry forms have a 24 x 24 bitmap at the top left (a globe with a
// download arrow; a package for the extraction form) and a 17 x 17 notice bitmap beside their last text; the
// language form has a 32 x 32 globe icon twice, once with 256-colour images and once with 16-colour images; the
// preparing window's icons (shown where the logo cannot be) are a package with an arrow going in, likewise twice.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/drawing.h"
#include "platform/ui/forms/component.h"

namespace setup {

using platform::ui::Canvas;

// The forms' pictures.
platform::ui::forms::Picture DownloadPicture();          // 24 x 24 bitmap
platform::ui::forms::Picture ExtractPicture();           // 24 x 24 bitmap
platform::ui::forms::Picture NoticePicture();            // 17 x 17 bitmap
platform::ui::forms::Picture LanguageIcon(int colours);  // 32 x 32 icon of 256 or 16 colours
platform::ui::forms::Picture SetupIcon(int colours);     // 32 x 32 icon (a package, an arrow going in), 256 or 16

}  // namespace setup
