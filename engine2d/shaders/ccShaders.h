// Sources of the engine's built-in shader programs (desktop GLSL 1.10; the
// program compiles each after the built-in uniform header).
#pragma once

namespace engine2d {

// Position, colour and texture coordinate; shared by the position-texture-
// colour programs (plain, alpha test, A8 and the control switch).
extern const char* const ccPositionTextureColor_vert;
// colour x texture sample
extern const char* const ccPositionTextureColor_frag;
// discards texels whose alpha is at most "CC_alpha_value"
extern const char* const ccPositionTextureColorAlphaTest_frag;
extern const char* const ccPositionColor_vert;
extern const char* const ccPositionColor_frag;
extern const char* const ccPositionTexture_vert;
extern const char* const ccPositionTexture_frag;
extern const char* const ccPositionTexture_uColor_vert;
extern const char* const ccPositionTexture_uColor_frag;
// alpha-only textures: colour rgb, colour alpha x texture alpha
extern const char* const ccPositionTextureA8Color_frag;
extern const char* const ccPosition_uColor_vert;
extern const char* const ccPosition_uColor_frag;
// premultiplied colour inside the unit circle of texture coordinates
extern const char* const ccPositionColorLengthTexture_vert;
extern const char* const ccPositionColorLengthTexture_frag;
// texture rgb with texture alpha x mask alpha
extern const char* const ccControlSwitch_frag;

} // namespace engine2d
