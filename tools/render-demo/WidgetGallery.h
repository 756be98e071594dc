// The widget gallery shared by render-demo (page "widgets") and
// engine-demo (--gallery): every widget of the toolkit in its states on
// one widget layer, each at a fixed place (widget space, y down):
//   y 10..40   push buttons: idle "Play", held "Held", disabled "Off"
//   y 50..80   image buttons: plain, disabled, one whose image is missing;
//              toggles of three states: state 0, state 2, locked
//   y 90..120  check boxes: "Loop" (unchecked), "Click" (checked),
//              "Lock" (checked and locked)
//   y 128..152 labels aligned left, centred and right
//   y 160..190 slider "Tempo": 30 to 280, step 5, snapping, at 120
//   y 200..224 a highlighted slider showing a display value, and a slider
//              of range (0, 0, 1)
// The images are PNG files the gallery writes into a temporary folder and
// removes once loaded. What the listeners receive is printed on stdout
// ("gallery: clicked Play", "gallery: check Loop on", "gallery: slider
// Tempo 190", ...). A part that cannot be made is named on stderr as
// "widgets: ...". The widgets live as long as the program, as a host's do.
#pragma once

namespace engine2d {
class CCLayer;
}

namespace widgetgallery {

inline constexpr float kGalleryWidth = 320.f;
inline constexpr float kGalleryHeight = 240.f;

// An autoreleased, initialised widget layer of the gallery's size with
// touches on; touches reach it once it runs in a scene.
engine2d::CCLayer* buildWidgetGallery();

} // namespace widgetgallery
