// The sprite-sheet and animation property lists of the sprite-frame and
// animation tests, by file name. The tests write them into their scratch
// folders; the fuzz targets fuzz/engine_sprite_frames and
// fuzz/engine_animations have byte-for-byte copies as seeds (a test checks
// that they stay copies).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace engine2d::test {

struct NamedList {
    const char* name;
    const char* text;
};

#define VL_PLIST_HEAD                                                                                               \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                                                 \
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" \
    "<plist version=\"1.0\">\n"
#define VL_PLIST_TAIL "</plist>\n"

// Sprite sheets.
inline constexpr NamedList kSheetLists[] = {
    // Format 0: whole-number original sizes (absolute, fraction dropped),
    // fractional and negative rectangles, a frame of missing keys.
    {"format0.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>0</integer></dict>
  <key>frames</key>
  <dict>
    <key>hero</key>
    <dict>
      <key>x</key><integer>2</integer>
      <key>y</key><integer>4</integer>
      <key>width</key><integer>30</integer>
      <key>height</key><integer>40</integer>
      <key>offsetX</key><real>1.5</real>
      <key>offsetY</key><integer>-1</integer>
      <key>originalWidth</key><integer>-34</integer>
      <key>originalHeight</key><real>44.9</real>
    </dict>
    <key>odd</key>
    <dict>
      <key>x</key><real>0.25</real>
      <key>y</key><real>-3.5</real>
      <key>width</key><real>-12.75</real>
      <key>height</key><real>7.5</real>
      <key>rotated</key><true/>
      <key>originalWidth</key><string>-7.9</string>
      <key>originalHeight</key><string>abc</string>
    </dict>
    <key>blank</key>
    <dict/>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 1: "rotated" is not read.
    {"format1.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>1</integer></dict>
  <key>frames</key>
  <dict>
    <key>turned</key>
    <dict>
      <key>frame</key><string>{{1,2},{3,4}}</string>
      <key>rotated</key><true/>
      <key>offset</key><string>{5,-6}</string>
      <key>sourceSize</key><string>{7,8}</string>
    </dict>
    <key>fraction</key>
    <dict>
      <key>frame</key><string>{{0.5,-1.5},{-2.25,3.75}}</string>
      <key>offset</key><string>{-0.5,0.25}</string>
      <key>sourceSize</key><string>{-9.5,10.5}</string>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 2: the same entries, "rotated" read.
    {"format2.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>2</integer></dict>
  <key>frames</key>
  <dict>
    <key>turned</key>
    <dict>
      <key>frame</key><string>{{1,2},{3,4}}</string>
      <key>rotated</key><true/>
      <key>offset</key><string>{5,-6}</string>
      <key>sourceSize</key><string>{7,8}</string>
    </dict>
    <key>fraction</key>
    <dict>
      <key>frame</key><string>{{0.5,-1.5},{-2.25,3.75}}</string>
      <key>rotated</key><false/>
      <key>offset</key><string>{-0.5,0.25}</string>
      <key>sourceSize</key><string>{-9.5,10.5}</string>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 3: the rectangle's origin from "textureRect", its size from
    // "spriteSize"; aliases, one of them re-pointed by the second frame.
    {"format3.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>3</integer></dict>
  <key>frames</key>
  <dict>
    <key>walk-1</key>
    <dict>
      <key>textureRect</key><string>{{10,20},{99,99}}</string>
      <key>spriteSize</key><string>{30,40}</string>
      <key>spriteOffset</key><string>{1,-1}</string>
      <key>spriteSourceSize</key><string>{32,42}</string>
      <key>textureRotated</key><true/>
      <key>aliases</key>
      <array><string>step</string><string>first</string></array>
    </dict>
    <key>walk-2</key>
    <dict>
      <key>textureRect</key><string>{{40,20},{1,1}}</string>
      <key>spriteSize</key><string>{-30.5,40.25}</string>
      <key>spriteOffset</key><string>{0,0}</string>
      <key>spriteSourceSize</key><string>{30,40}</string>
      <key>textureRotated</key><false/>
      <key>aliases</key>
      <array><string>first</string><string>walk-1</string></array>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // No "metadata": format 0.
    {"no-metadata.plist", VL_PLIST_HEAD R"(<dict>
  <key>frames</key>
  <dict>
    <key>plain</key>
    <dict>
      <key>x</key><integer>8</integer>
      <key>y</key><integer>9</integer>
      <key>width</key><integer>10</integer>
      <key>height</key><integer>11</integer>
      <key>frame</key><string>{{1,1},{1,1}}</string>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // A second sheet with the name "hero" again (with an alias) and a new
    // frame.
    {"second.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>3</integer></dict>
  <key>frames</key>
  <dict>
    <key>hero</key>
    <dict>
      <key>textureRect</key><string>{{50,50},{5,5}}</string>
      <key>spriteSize</key><string>{5,5}</string>
      <key>aliases</key>
      <array><string>hero-alias</string></array>
    </dict>
    <key>extra</key>
    <dict>
      <key>textureRect</key><string>{{60,60},{6,6}}</string>
      <key>spriteSize</key><string>{6,6}</string>
      <key>aliases</key>
      <array><string>extra-alias</string></array>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Values of the wrong kinds: "metadata" is a string (so format 0),
    // frames that are no dictionaries, numbers that are dictionaries.
    {"wrong-kinds.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key><string>format 3</string>
  <key>frames</key>
  <dict>
    <key>text</key><string>{{1,2},{3,4}}</string>
    <key>list</key><array><integer>1</integer></array>
    <key>nested</key>
    <dict>
      <key>x</key><dict><key>x</key><integer>5</integer></dict>
      <key>y</key><array/>
      <key>width</key><integer>6</integer>
      <key>height</key><data>AAEC</data>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 3 with wrong kinds: aliases that are a string, an array
    // holding a dictionary among the names, a rectangle that is an array.
    {"wrong-kinds-3.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><string>3</string><key>textureFileName</key><array/></dict>
  <key>frames</key>
  <dict>
    <key>one</key>
    <dict>
      <key>textureRect</key><array><string>{{1,2},{3,4}}</string></array>
      <key>spriteSize</key><string>{3,4}</string>
      <key>aliases</key><string>uno</string>
    </dict>
    <key>two</key>
    <dict>
      <key>textureRect</key><string>{{5,6},{0,0}}</string>
      <key>spriteSize</key><dict/>
      <key>aliases</key>
      <array><dict><key>a</key><string>b</string></dict><string>dos</string><array/></array>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // "frames" is an array: nothing to add.
    {"frames-array.plist", VL_PLIST_HEAD R"(<dict>
  <key>frames</key>
  <array><dict><key>x</key><integer>1</integer></dict></array>
</dict>
)" VL_PLIST_TAIL},

    // Rectangle, point and size texts that do not parse: zero values.
    {"bad-rects.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>2</integer></dict>
  <key>frames</key>
  <dict>
    <key>short</key>
    <dict>
      <key>frame</key><string>{{1,2},{3}}</string>
      <key>offset</key><string>{1}</string>
      <key>sourceSize</key><string>{1,2,3}</string>
      <key>rotated</key><string>false</string>
    </dict>
    <key>flat</key>
    <dict>
      <key>frame</key><string>{1,2}</string>
      <key>offset</key><string>1,2</string>
      <key>sourceSize</key><string>}{</string>
      <key>rotated</key><string>yes</string>
    </dict>
    <key>garbage</key>
    <dict>
      <key>frame</key><string>garbage</string>
      <key>offset</key><string>{,}</string>
      <key>sourceSize</key><string>{{1,2}}</string>
    </dict>
    <key>empty</key>
    <dict>
      <key>frame</key><string></string>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Formats the cache does not read: refused whole.
    {"format7.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>7</integer><key>textureFileName</key><string>format7.png</string></dict>
  <key>frames</key>
  <dict>
    <key>seven</key>
    <dict>
      <key>frame</key><string>{{1,2},{3,4}}</string>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},
    {"format-negative.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>-1</integer></dict>
  <key>frames</key>
  <dict>
    <key>minus</key>
    <dict><key>x</key><integer>1</integer></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Not property lists at all.
    {"empty.plist", ""},
    {"not-xml.plist", "frames = { hero = {x = 1;}; }\n"},
    {"top-array.plist", VL_PLIST_HEAD "<array><dict><key>frames</key><dict/></dict></array>\n" VL_PLIST_TAIL},

    // Sheets for the file loaders: their own image named beside them, and
    // one naming its image.
    {"hero.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>2</integer></dict>
  <key>frames</key>
  <dict>
    <key>hero-1</key>
    <dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>
    <key>hero-2</key>
    <dict><key>frame</key><string>{{4,0},{4,4}}</string><key>rotated</key><true/></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},
    {"named-texture.plist", VL_PLIST_HEAD R"(<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>1</integer><key>textureFileName</key><string>hero-hd.png</string></dict>
  <key>frames</key>
  <dict>
    <key>hd</key>
    <dict><key>frame</key><string>{{0,0},{8,8}}</string></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},
};

// Animation lists. Their frames are "a" and "c" (the tests store them);
// "b" and "x" are never found.
inline constexpr NamedList kAnimationLists[] = {
    // No "properties": format 1.
    {"walk-v1.plist", VL_PLIST_HEAD R"(<dict>
  <key>animations</key>
  <dict>
    <key>walk</key>
    <dict>
      <key>frames</key><array><string>a</string><string>b</string><string>c</string></array>
      <key>delay</key><real>0.2</real>
    </dict>
    <key>lost</key>
    <dict>
      <key>frames</key><array><string>b</string><string>x</string></array>
      <key>delay</key><real>0.1</real>
    </dict>
    <key>frameless</key>
    <dict>
      <key>delay</key><real>0.1</real>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 2: delay units, loops missing, 0 and empty, a notification.
    {"v2.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict><key>format</key><integer>2</integer></dict>
  <key>animations</key>
  <dict>
    <key>jump</key>
    <dict>
      <key>delayPerUnit</key><real>0.1</real>
      <key>restoreOriginalFrame</key><true/>
      <key>frames</key>
      <array>
        <dict><key>spriteframe</key><string>a</string><key>delayUnits</key><integer>2</integer></dict>
        <dict><key>spriteframe</key><string>b</string><key>delayUnits</key><integer>7</integer></dict>
        <dict>
          <key>spriteframe</key><string>c</string>
          <key>delayUnits</key><real>3</real>
          <key>notification</key>
          <dict><key>sound</key><string>land.ogg</string><key>volume</key><real>0.5</real></dict>
        </dict>
      </array>
    </dict>
    <key>still</key>
    <dict>
      <key>delayPerUnit</key><real>0.25</real>
      <key>loops</key><integer>0</integer>
      <key>frames</key>
      <array><dict><key>spriteframe</key><string>c</string><key>delayUnits</key><integer>1</integer></dict></array>
    </dict>
    <key>twice</key>
    <dict>
      <key>delayPerUnit</key><real>0.5</real>
      <key>loops</key><string>2</string>
      <key>frames</key>
      <array><dict><key>spriteframe</key><string>a</string><key>delayUnits</key><real>0.5</real></dict></array>
    </dict>
    <key>emptyloops</key>
    <dict>
      <key>loops</key><string></string>
      <key>frames</key><array/>
    </dict>
    <key>ghost</key>
    <dict>
      <key>delayPerUnit</key><real>1</real>
      <key>frames</key>
      <array><dict><key>spriteframe</key><string>x</string><key>delayUnits</key><integer>4</integer></dict></array>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // "properties" without "format": the sheets load, no animation.
    {"no-format.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict><key>spritesheets</key><array><string>hero.plist</string></array></dict>
  <key>animations</key>
  <dict>
    <key>walk</key>
    <dict><key>frames</key><array><string>a</string></array><key>delay</key><real>0.2</real></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Sheets named relative to the list (written as anims/hero-anims.plist).
    {"hero-anims.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict>
    <key>format</key><integer>1</integer>
    <key>spritesheets</key><array><string>hero.plist</string></array>
  </dict>
  <key>animations</key>
  <dict>
    <key>run</key>
    <dict>
      <key>frames</key><array><string>hero-1</string><string>hero-2</string><string>hero-1</string></array>
      <key>delay</key><real>0.125</real>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 1 with the wrong kinds: "properties" is a string (format 1),
    // an animation that is an array, "frames" that is a string, a
    // dictionary among the frame names.
    {"wrong-kinds-v1.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key><string>format 2</string>
  <key>animations</key>
  <dict>
    <key>listed</key><array><string>a</string></array>
    <key>texty</key>
    <dict><key>frames</key><string>a</string><key>delay</key><real>0.1</real></dict>
    <key>mixed</key>
    <dict>
      <key>frames</key>
      <array><dict><key>a</key><string>a</string></dict><string>c</string><array/><string>a</string></array>
      <key>delay</key><dict/>
    </dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // Format 2 with the wrong kinds: steps that are no dictionaries, a
    // notification that is a string, "spritesheets" that is a string.
    {"wrong-kinds-v2.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict><key>format</key><string>2</string><key>spritesheets</key><string>hero.plist</string></dict>
  <key>animations</key>
  <dict>
    <key>odd</key>
    <dict>
      <key>delayPerUnit</key><string>0.5s</string>
      <key>loops</key><array/>
      <key>frames</key>
      <array>
        <string>a</string>
        <dict><key>spriteframe</key><string>a</string><key>notification</key><string>ping</string></dict>
        <dict><key>spriteframe</key><dict/><key>delayUnits</key><integer>2</integer></dict>
        <dict><key>spriteframe</key><string>c</string><key>delayUnits</key><string>2.5</string></dict>
      </array>
    </dict>
    <key>framesdict</key>
    <dict><key>frames</key><dict/></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},

    // A format the cache does not read, and no "animations".
    {"format3-anims.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict><key>format</key><integer>3</integer></dict>
  <key>animations</key>
  <dict>
    <key>walk</key>
    <dict><key>frames</key><array><string>a</string></array></dict>
  </dict>
</dict>
)" VL_PLIST_TAIL},
    {"no-animations.plist", VL_PLIST_HEAD R"(<dict>
  <key>properties</key>
  <dict><key>format</key><integer>1</integer><key>spritesheets</key><array><string>hero.plist</string></array></dict>
  <key>animation</key>
  <dict/>
</dict>
)" VL_PLIST_TAIL},
    {"empty-anims.plist", ""},
};

#undef VL_PLIST_HEAD
#undef VL_PLIST_TAIL

// The text of a list by name (sheets first, then animations); the test
// fails when there is none.
inline std::string listText(const std::string& name)
{
    for (const NamedList& list : kSheetLists)
        if (name == list.name)
            return list.text;
    for (const NamedList& list : kAnimationLists)
        if (name == list.name)
            return list.text;
    ADD_FAILURE() << "no list named " << name;
    return std::string();
}

} // namespace engine2d::test
