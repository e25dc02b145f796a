#pragma once
// zGL3Renderer: the OpenGL device behind the zRenderer interface.
//
// Window and context over SDL2 (gl3/system/), entry points fetched by name
// (gl3/gl/zgl3api.h), the initial GL state, the off-screen targets and
// framebuffers, the core shaders of the default shader library, frame clears,
// present with the message pump, and the display grab.
//
// Targets: with framebuffers, the post-effect framebuffer and "depth_map"
// exist in both paths (an output texture works with and without shaders);
// the G-buffer, the velocity framebuffer, "attr0_map" to "attr3_map",
// "compose_map", "fx0_map", "fx1_map", the shadow maps and the velocity
// target exist only in the shader path.
//
// Viewports are given in pixels from the top-left corner of the output, as
// every screen coordinate of the engine; the device flips them for OpenGL.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/zrenderer.h"
#include "gl3/common/zgl3mapcompiler.h"
#include "gl3/gl/zgl3shadows.h"
#include "gl3/system/zgl3window.h"

class zTexture;
struct zGL3GeometryList;
struct zGL3MapProgram;

// Core shaders looked up after the default library loads: X(id, name, required).
#define ZGL3_CORE_SHADERS(X)                                                   \
  X(Fog, "core::fog", true)                                                     \
  X(HdrNoLdr, "core::hdr_no_ldr", false)                                        \
  X(ToneMapping, "core::tone_mapping", false)                                   \
  X(HGaussianBlur, "core::h_gaussian_blur", false)                              \
  X(VGaussianBlur, "core::v_gaussian_blur", false)                              \
  X(HDof, "core::h_dof", false)                                                 \
  X(VDof, "core::v_dof", false)                                                 \
  X(Exposure, "core::exposure", false)                                          \
  X(ExposureBloom, "core::exposure_bloom", false)                               \
  X(MotionBlur, "core::motionblur", false)                                      \
  X(Ambient, "core::ambient", true)                                             \
  X(Velocity, "core::velocity", false)                                          \
  X(Ssao, "core::ssao", true)                                                   \
  X(ClearWorkaround, "core::ati_glclear_workaround_shadowmap", false)           \
  X(PointLight, "core::pointlight", true)                                       \
  X(PointLightSpecular, "core::pointlight_specular", true)                      \
  X(PointLightShadowMap, "core::pointlight_shadowmap", false)                   \
  X(SpotLight, "core::spotlight", true)                                         \
  X(SpotLightShadowMap, "core::spotlight_shadowmap", false)                     \
  X(SpotLightSpecular, "core::spotlight_specular", true)                        \
  X(ProjectiveSpotLight, "core::projective_spotlight", true)                    \
  X(ProjectiveSpotLightShadow, "core::projective_spotlight_shadow", true)       \
  X(ProjectiveSpotLightShadowMap, "core::projective_spotlight_shadowmap", false) \
  X(LinearLight, "core::linearlight", false)                                    \
  X(LinearLightPssm, "core::linearlight_pssm", false)                           \
  X(VolumetricCone, "core::volumetric_cone", false)                             \
  X(VolumetricConeShadowMap, "core::volumetric_cone_shadowmap", false)          \
  X(ShadowMap, "core::shadow_map", false)                                       \
  X(ShadowMapAlphaTest, "core::shadow_map_alphatest", false)

enum zGL3CoreShader : int32_t {
#define ZGL3_CORE_ID(id, name, required) kCoreShader##id,
  ZGL3_CORE_SHADERS(ZGL3_CORE_ID)
#undef ZGL3_CORE_ID
  kCoreShaderCount
};

// Size-dependent off-screen targets.
enum zGL3Target : int32_t {
  kTargetDepth = 0,  // "depth_map"
  kTargetAttr0,      // "attr0_map"
  kTargetAttr1,
  kTargetAttr2,
  kTargetAttr3,
  kTargetCompose,    // "compose_map"
  kTargetFx0,        // "fx0_map"
  kTargetFx1,        // "fx1_map"
  kTargetCount
};

class zGL3Renderer : public zRenderer {
 public:
  static constexpr int32_t kItemStackSize = 2048;
  static constexpr int32_t kShadowMapCount = 6;
  static constexpr int32_t kShadowMapSize = 1024;
  static constexpr int32_t kVelocitySize = 1024;
  static constexpr int32_t kMaxLines = 32768;
  static constexpr int32_t kEffectsDivisor = 1;

  zGL3Renderer(Korvane* engine, bool make_current);
  ~zGL3Renderer() override;

  // --- zRenderer ---------------------------------------------------------------------
  void BeginFrame() override {}
  void EndFrame() override {}
  const char* Name() const override { return "GL3"; }
  const char* Description() const override { return "Brisquel"; }
  const char* Version() const override { return "0.5"; }
  bool OpenVideo(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t mode) override;
  void CloseVideo() override;
  bool ResizeOutput(int32_t width, int32_t height) override;
  void UpdateOutputSize() override;
  void* GetWindowHandle() const override { return window_.Handle(); }
  void SetOutputWindow() override;
  void RenderQueue() override;
  void Present() override;
  void PumpWindowMessages() override;
  zRendererShader* LoadShader(const zString& name, const char* vertex_source, const char* pixel_source) override;
  void ReleaseShader(zRendererShader* shader) override;
  void ClearFrame(float red, float green, float blue, float depth, bool depth_only) override;
  bool GrabDisplayToPicture(zPicture* picture) override;
  void CopyDisplayToTexture(zTexture* texture) override;
  void BindRenderTarget(zTexture* texture) override;
  void Line3D(const zVector& from, const zVector& to, const zRenderColor* color) override;
  void DrawQuad2D(const zVector2* corners, const zVector2* uvs, zTexture* texture, const zRenderColor& color,
                  bool additive) override;
  void DrawTriangle(const zVector* positions, const zRenderColor* color, const zVector2* uvs, zTexture* texture,
                    uint32_t render_flags) override;
  // Raster font text (gl/zgl3text.cpp).
  void Write(zRasterFont* font, const char* text, float x, float y, float size, bool keep_aspect, int32_t alignment,
             const zRenderColor& color) override;
  // Converts the geometry into triangle lists and uploads each into a
  // static vertex and 16-bit index buffer (layout: gl3/gl/zgl3geometry.h).
  bool SetupGeometry(zGeometry* geometry) override;
  void ReleaseGeometry(zGeometry* geometry) override;
  // Fits the picture's size (zGL3FitTextureSize), converts it and uploads it
  // with the storage format table; a picture without size uploads the 1x1
  // error texture.
  bool SetupTexture(zTexture* texture) override;
  bool LoadTextureFile(zTexture* texture, const zString& path) override { return false; }
  void ReleaseTexture(zTexture* texture) override;
  void UpdateTextureRect(zTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                         const uint8_t* pixels) override;
  void SetViewMatrix(const zMatrix4& matrix) override;
  void SetProjectionMatrix(const zMatrix4& matrix) override;
  void SetModelMatrix(const zMatrix4& matrix) override;
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  // Before the video opens: true (the driver's GLSL is checked at the open);
  // once open: whether it opened with the shader path.
  bool HasShaderSupport() const override { return IsOpen() ? shader_path_ : true; }

  // --- programs from shader maps (gl3/common/zgl3mapprogram.cpp) ------------------------
  // SetupMaterial makes the material's record (false when it has one) and
  // updates it; UpdateMaterial rebuilds its pass 2, 3 and 6 programs (none
  // with DisableShader, MaterialRenderFixedFunction, more than six texture
  // slots or a program that does not link); ReleaseMaterial frees it.
  bool SetupMaterial(zMaterial* material) override;
  void ReleaseMaterial(zMaterial* material) override;
  void UpdateMaterial(zMaterial* material) override;
  // Uses the program and binds its textures, the list's UV sets (list may be
  // null) and its uniforms (the object's alpha scales the opacity; null: 1).
  void UseShaderMap(const zGL3MapProgram* program, const zGL3GeometryList* list, zRenderObject* object);
  // Draws one list with the material's program for the pass (2, 3 or 6)
  // under the current matrices; false when the material has none.
  bool DrawProgramList(int32_t pass, const zGL3GeometryList& list, zMaterial* material, zRenderObject* object);
  // Programs in the cache of a pass, and programs linked since opening.
  int32_t MapProgramCount(int32_t pass) const;
  int32_t MapProgramsLinked() const { return map_links_; }
  // Shadow maps drawn since opening.
  int32_t ShadowMapsDrawn() const { return shadow_maps_drawn_; }
  // The split slices of the last parallel light whose maps were drawn, and
  // the face matrices (six views, then six projections) of the last point
  // light whose cube was drawn.
  const zGL3ShadowSlice* ShadowSlices() const { return shadow_slices_; }
  const zMatrix4* PointShadowMatrices() const { return point_shadow_matrices_; }
  // Frames drawn through the deferred path by this renderer.
  int32_t DeferredFramesDrawn() const { return deferred_frames_drawn_; }

  // --- device state (render passes, tests) ----------------------------------------------
  bool IsFullscreen() const { return window_.IsFullscreen(); }
  // Shaders in use: the shader path (DisableShader clear when opened).
  bool ShaderPath() const { return shader_path_; }
  bool HasFramebuffers() const;
  bool HasQueries() const;
  bool ClampedClear() const { return clamped_clear_; }
  // Forces the clamped-clear handling (drivers known to clamp, tests); the
  // glClear check at set-up decides otherwise.
  void SetClampedClear(bool clamped) { clamped_clear_ = clamped; }
  bool DepthFallback() const { return depth_fallback_; }
  int32_t SupersamplingFactor() const { return supersampling_; }
  zTexture* Target(zGL3Target target) const { return targets_[target]; }
  zTexture* ShadowMap(int32_t index) const;
  zTexture* VelocityTarget() const { return velocity_target_; }
  zTexture* NoiseTexture() const { return noise_texture_; }
  zTexture* DitherTexture() const { return dither_texture_; }
  zRendererShader* CoreShader(zGL3CoreShader id) const { return core_shaders_[id]; }
  uint32_t PostEffectFramebuffer() const { return post_framebuffer_; }
  uint32_t GBufferFramebuffer() const { return gbuffer_framebuffer_; }
  uint32_t VelocityFramebuffer() const { return velocity_framebuffer_; }
  uint32_t OcclusionQuery() const { return query_; }
  int32_t TargetWidth() const { return target_width_; }
  int32_t TargetHeight() const { return target_height_; }
  const float* InverseTargetSize() const { return inverse_target_size_; }
  const float* InverseOutputSize() const { return inverse_output_size_; }
  int32_t LineCount() const { return line_count_; }
  // Video memory in use, in bytes: uploaded textures and geometry vertex buffers.
  int64_t TextureMemory() const { return texture_memory_; }
  int64_t GeometryMemory() const { return geometry_memory_; }
  // GL_MAX_TEXTURE_SIZE of the context (2048 when not open).
  int32_t MaxTextureSize() const;
  // Binds a framebuffer (0: the window's) when framebuffers exist.
  void BindFramebuffer(uint32_t framebuffer);
  // Sets the GL viewport and scissor box to a viewport given in pixels from
  // the top left of an output output_height pixels high, scaled (the
  // supersampling factor for off-screen targets). Off-screen, the output sits
  // in the bottom-left corner of the target.
  void ApplyGLViewport(const zRenderViewport& viewport, int32_t scale, int32_t output_height);
  // The viewport of the deferred frame's off-screen passes: the stored
  // viewport's size times the supersampling factor at the targets'
  // bottom-left corner, scissored to it, wherever the viewport sits in the
  // output (the display buffer ratio maps it to texture coordinates 0 to
  // 1 / ratio); the output quad places it in the output viewport.
  void ApplyTargetViewport();
  // Clears the colour of the bound target (drawing a quad with the clear
  // workaround shader when the driver clamps clear colours), and the depth
  // when asked.
  void ClearBoundTarget(float r, float g, float b, float a, bool colour, bool depth, float depth_value);

 private:
  bool OpenVideoWindow(int32_t width, int32_t height, int32_t bits, int32_t mode);
  bool SetupOpenGL();
  void SetInitialState();
  bool SetupDeferredFramebuffer();
  void ReleaseTargets();
  bool CreateFramebuffers();
  bool SetupShadowMaps();
  bool LookupCoreShaders();
  void LoadNoiseTextures();
  void CheckGLClear();
  // A renderer-owned texture of the size and storage format, allocated on the device.
  zTexture* CreateTarget(const char* name, int32_t storage_format, int32_t width, int32_t height, bool linear);
  void DeleteTarget(zTexture*& texture);
  bool AllocateDeviceTexture(zTexture* texture, int32_t width, int32_t height, const uint8_t* pixels, bool linear);
  void DrawLines();
  // Render queue (gl/zgl3queue.cpp).
  void BeginFixedFunctionQueuePass(const float planes[6][4]);
  void EndFixedFunctionQueuePass();
  void QueuePass(int32_t pass);
  void DrawQueueGeometry(zGeometry* geometry, int32_t pass);
  void DrawFixedList(int32_t pass, const void* list, zMaterial* material, zGeometry* geometry);
  void SetupFixedTexturing(const void* list, zMaterial* material, float object_alpha, bool unlit);
  void ApplyMaterialState(zMaterial* material);
  void ResetTextureUnits(int32_t from);
  uint32_t WhiteTexture();
  void UploadTextureData(zTexture* texture, const zPicture& picture, int32_t width, int32_t height,
                         bool compression);
  zGL3MapProgram* BuildMapProgram(int32_t pass, zMaterial* material);
  // Deferred frame (gl/zgl3deferred.cpp). DeferredReady answers false (and
  // logs once) when the shader path lacks what the frame needs, so the
  // fixed-function frame is drawn instead.
  bool DeferredReady();
  void RenderDeferred(const float planes[6][4], bool to_texture);
  void FillAttributeBuffers();
  void AccumulateLights(const float planes[6][4]);
  // Blends the fog colour over compose_map by view depth (renderer fog on).
  void FogStep();
  // "view_depth_offset" and "view_depth_scale" from the projection.
  void SetDepthUniforms(zRendererShader* shader);
  zRendererShader* LightShader(const zRenderLightState& light) const;
  void DrawLight(const zRenderLightState& light);
  // The light's colour scale by its distance to the view camera: 1 up to
  // clip distance + range - 50, falling to 0 at clip distance + range.
  float LightFade(const zRenderLightState& light) const;
  // Spot lights with shadow mode 2 under ShadowMapping: shadow map 0 is
  // drawn from the light (queue pass 6, depth only) when the light is
  // accumulated; answers the light's projection x view.
  bool SpotShadowed(const zRenderLightState& light) const;
  zMatrix4 RenderSpotShadowMap(const zRenderLightState& light);
  void DrawSphereVolume(float radius);
  void DrawFrustumVolume(const zVector corners[8]);
  // A quad over the bound viewport (identity matrices, depth 1) with texture
  // coordinates (u0, v0) to (u1, v1).
  void DrawScreenQuad(float u0, float v0, float u1, float v1);
  void SetShaderUniform(zRendererShader* shader, const char* name, int32_t count, float x, float y = 0.0f,
                        float z = 0.0f);
  void BindSampler(zRendererShader* shader, const char* name, int32_t unit, const zTexture* texture);
  void UnbindSamplers(int32_t count);
  // Frees every material's programs and the program cache (at close).
  void ReleaseMapPrograms();

  // Post effects (gl/zgl3posteffects.cpp). PostEffectsReady answers false
  // when an effect the control word asks for has no usable program.
  // VelocityPass clears the velocity target and writes each visible
  // object's screen motion since the last frame; ApplyPostEffects runs
  // depth of field, motion blur and bloom over compose_map and answers the
  // target holding the finished frame.
  bool PostEffectsReady() const;
  void VelocityPass();
  zTexture* ApplyPostEffects();
  void DepthOfFieldStep(zTexture* source);
  void MotionBlurStep(zTexture* source, zTexture* into);
  void BloomStep(zTexture* source);
  // The target quad: corners (-1, -1) to (2a - 1, 2b - 1) at depth 1,
  // texture coordinates (0, 0) to (u, v).
  void DrawTargetQuad(float u, float v, float a, float b);
  void DrawTexturedTargetQuad(zTexture* texture, float u, float v, float a, float b);
  // Target size over the scaled viewport size.
  void DisplayBufferRatio(float& x, float& y) const;

  // Parallel and point shadows (gl/zgl3shadows.cpp). Both need shadow mode
  // 2, ShadowMapping and their light shader; parallel lights also
  // LinearShadow.
  bool SliceShadowed(const zRenderLightState& light) const;
  bool PointShadowed(const zRenderLightState& light) const;
  // Draws the six slice maps (or the six cube faces) of the light and
  // keeps their matrices; the item stack is culled for each map and for
  // the view again afterwards.
  void RenderSliceShadowMaps(const zRenderLightState& light);
  void RenderPointShadowMaps(const zRenderLightState& light);
  void SetSliceShadowUniforms(zRendererShader* shader);
  void SetPointShadowUniforms(zRendererShader* shader, const zRenderLightState& light);
  // Depth-only queue pass 6 into shadow maps 0 to count - 1, map i from
  // the camera (views[i], projections[i]).
  void RenderShadowMaps(int32_t count, const zMatrix4* views, const zMatrix4* projections);
  void RecullForView();

  zGL3Window window_;
  int32_t mode_ = 0;
  int32_t requested_width_ = 0;
  int32_t requested_height_ = 0;
  int32_t requested_bits_ = 0;
  int32_t supersampling_ = 1;
  bool shader_path_ = false;
  bool clamped_clear_ = false;
  bool depth_fallback_ = false;

  zTexture* targets_[kTargetCount] = {};
  zTexture* shadow_maps_[kShadowMapCount] = {};
  zTexture* velocity_target_ = nullptr;
  zTexture* noise_texture_ = nullptr;
  zTexture* dither_texture_ = nullptr;
  uint32_t post_framebuffer_ = 0;
  uint32_t gbuffer_framebuffer_ = 0;
  uint32_t velocity_framebuffer_ = 0;
  uint32_t query_ = 0;
  int32_t target_width_ = 0;
  int32_t target_height_ = 0;
  float inverse_target_size_[2] = {0.0f, 0.0f};
  float inverse_output_size_[2] = {0.0f, 0.0f};
  zRendererShader* core_shaders_[kCoreShaderCount] = {};

  zMatrix4 projection_matrix_;
  zMatrix4 model_view_matrix_;

  struct Line {
    zVector from, to;
    zRenderColor color;
  };
  Line* lines_ = nullptr;
  // Render queue state: the item being drawn, the fixed-function light
  // table, the texture unit state words and the 1x1 white texture bound by
  // untextured stages.
  static constexpr int32_t kTextureUnits = 8;
  int32_t current_item_ = -1;
  int32_t light_count_ = 0;
  zRenderLight* light_table_[kRenderRequestMaxLights] = {};
  uint32_t unit_state_[kTextureUnits] = {};
  uint32_t white_texture_ = 0;
  bool no_source_logged_ = false;
  bool deferred_frame_ = false;
  int32_t shadow_maps_drawn_ = 0;
  zGL3ShadowSlice shadow_slices_[kShadowMapCount];
  zMatrix4 point_shadow_matrices_[2 * kShadowMapCount];
  // Motion blur: each object's world matrix and the view-projection of the
  // last velocity pass; forgotten while MotionBlur is off.
  std::unordered_map<const zRenderObject*, zMatrix4> previous_world_;
  zMatrix4 previous_view_projection_;
  bool previous_valid_ = false;
  int32_t deferred_frames_drawn_ = 0;
  bool deferred_fallback_logged_ = false;
  int32_t line_count_ = 0;
  bool lines_full_ = false;
  int64_t texture_memory_ = 0;
  int64_t geometry_memory_ = 0;
  // Shader-map programs: the compiler, one cache per pass (2, 3, 6) keyed
  // on the generated source, and the materials holding records.
  GL3_RenderMapCompiler map_compiler_;
  std::unordered_map<std::string, zRendererShader*> map_programs_[3];
  std::unordered_set<zMaterial*> map_materials_;
  int32_t map_links_ = 0;
};
