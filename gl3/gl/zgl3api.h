#pragma once
// The OpenGL entry points the renderer fetches by name, and the feature
// switches derived from them.
//
// Support for an entry point is decided from the driver's extension string
// or its GL version, never from the pointer a look-up returns (a look-up by
// name may answer non-null for names the driver does not have). A pointer
// that is null although the feature is advertised counts as missing too.
//
// GL 1.1 functions are linked directly; everything listed here goes through
// the window layer's look-up (zGL3GetProcAddress).

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// Kind of an entry: how a missing one is reported and what it switches off.
enum zGL3EntryKind : int32_t {
  kGL3Optional = 0,        // "[*] name is not supported by this driver."
  kGL3Required,            // "[!] ..." and the set-up fails
  kGL3FramebufferHead,     // optional; when present the framebuffer group is required
  kGL3FramebufferMember,   // required when the head is present
  kGL3ShaderHead,          // missing: fixed-function pipeline
  kGL3ShaderRequired,      // required in the shader path
  kGL3DrawBuffers,         // optional, shader path only
};

// X(type, member, name, kind, extension, minimum version (major * 10 + minor); 0: none)
// An entry is supported when its extension is advertised or the context's
// version reaches the minimum.
#define ZGL3_ENTRY_POINTS(X)                                                                                      \
  X(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmap, "glGenerateMipmapEXT", kGL3Optional, "GL_EXT_framebuffer_object", 0) \
  X(PFNGLGENBUFFERSARBPROC, GenBuffers, "glGenBuffersARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0)        \
  X(PFNGLBINDBUFFERARBPROC, BindBuffer, "glBindBufferARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0)        \
  X(PFNGLBUFFERDATAARBPROC, BufferData, "glBufferDataARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0)        \
  X(PFNGLDELETEBUFFERSARBPROC, DeleteBuffers, "glDeleteBuffersARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0) \
  X(PFNGLMAPBUFFERARBPROC, MapBuffer, "glMapBufferARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0)           \
  X(PFNGLUNMAPBUFFERARBPROC, UnmapBuffer, "glUnmapBufferARB", kGL3Required, "GL_ARB_vertex_buffer_object", 0)     \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffers, "glGenFramebuffersEXT", kGL3FramebufferHead,                    \
    "GL_EXT_framebuffer_object", 0)                                                                               \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebuffer, "glBindFramebufferEXT", kGL3FramebufferMember,                  \
    "GL_EXT_framebuffer_object", 0)                                                                               \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffers, "glDeleteFramebuffersEXT", kGL3FramebufferMember,         \
    "GL_EXT_framebuffer_object", 0)                                                                               \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2D, "glFramebufferTexture2DEXT", kGL3FramebufferMember,   \
    "GL_EXT_framebuffer_object", 0)                                                                               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatus, "glCheckFramebufferStatusEXT",                    \
    kGL3FramebufferMember, "GL_EXT_framebuffer_object", 0)                                                        \
  X(PFNGLACTIVETEXTUREARBPROC, ActiveTexture, "glActiveTextureARB", kGL3Required, "GL_ARB_multitexture", 0)       \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTexture, "glClientActiveTextureARB", kGL3Required,               \
    "GL_ARB_multitexture", 0)                                                                                     \
  X(PFNGLGENQUERIESARBPROC, GenQueries, "glGenQueriesARB", kGL3Optional, "GL_ARB_occlusion_query", 0)             \
  X(PFNGLDELETEQUERIESARBPROC, DeleteQueries, "glDeleteQueriesARB", kGL3Optional, "GL_ARB_occlusion_query", 0)    \
  X(PFNGLBEGINQUERYARBPROC, BeginQuery, "glBeginQueryARB", kGL3Optional, "GL_ARB_occlusion_query", 0)             \
  X(PFNGLENDQUERYARBPROC, EndQuery, "glEndQueryARB", kGL3Optional, "GL_ARB_occlusion_query", 0)                   \
  X(PFNGLGETQUERYOBJECTIVARBPROC, GetQueryObjectiv, "glGetQueryObjectivARB", kGL3Optional,                        \
    "GL_ARB_occlusion_query", 0)                                                                                  \
  X(PFNGLGETQUERYOBJECTUIVARBPROC, GetQueryObjectuiv, "glGetQueryObjectuivARB", kGL3Optional,                     \
    "GL_ARB_occlusion_query", 0)                                                                                  \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObject, "glCreateProgramObjectARB", kGL3ShaderHead,             \
    "GL_ARB_shader_objects", 0)                                                                                   \
  X(PFNGLCLAMPCOLORARBPROC, ClampColor, "glClampColorARB", kGL3Optional, "GL_ARB_color_buffer_float", 0)          \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray", kGL3ShaderRequired,   \
    "", 20)                                                                                                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer", kGL3ShaderRequired, "", 20)       \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, "glDisableVertexAttribArray",                    \
    kGL3ShaderRequired, "", 20)                                                                                   \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation, "glGetAttribLocation", kGL3ShaderRequired, "", 20)             \
  X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObject, "glCreateShaderObjectARB", kGL3ShaderRequired,            \
    "GL_ARB_shader_objects", 0)                                                                                   \
  X(PFNGLSHADERSOURCEARBPROC, ShaderSource, "glShaderSourceARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)  \
  X(PFNGLCOMPILESHADERARBPROC, CompileShader, "glCompileShaderARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0) \
  X(PFNGLATTACHOBJECTARBPROC, AttachObject, "glAttachObjectARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)  \
  X(PFNGLDETACHOBJECTARBPROC, DetachObject, "glDetachObjectARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)  \
  X(PFNGLDELETEOBJECTARBPROC, DeleteObject, "glDeleteObjectARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)  \
  X(PFNGLLINKPROGRAMARBPROC, LinkProgram, "glLinkProgramARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)     \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObject, "glUseProgramObjectARB", kGL3ShaderRequired,                  \
    "GL_ARB_shader_objects", 0)                                                                                   \
  X(PFNGLGETINFOLOGARBPROC, GetInfoLog, "glGetInfoLogARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)        \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameteriv, "glGetObjectParameterivARB", kGL3ShaderRequired,      \
    "GL_ARB_shader_objects", 0)                                                                                   \
  X(PFNGLUNIFORM1IARBPROC, Uniform1i, "glUniform1iARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)           \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocation, "glGetUniformLocationARB", kGL3ShaderRequired,            \
    "GL_ARB_shader_objects", 0)                                                                                   \
  X(PFNGLUNIFORM1FARBPROC, Uniform1f, "glUniform1fARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)           \
  X(PFNGLUNIFORM2FARBPROC, Uniform2f, "glUniform2fARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)           \
  X(PFNGLUNIFORM3FARBPROC, Uniform3f, "glUniform3fARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)           \
  X(PFNGLUNIFORM4FARBPROC, Uniform4f, "glUniform4fARB", kGL3ShaderRequired, "GL_ARB_shader_objects", 0)           \
  X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv, "glUniformMatrix3fv", kGL3ShaderRequired, "", 20)                \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv", kGL3ShaderRequired, "", 20)                \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers, "glDrawBuffers", kGL3DrawBuffers, "", 20)

struct zGL3Api {
#define ZGL3_MEMBER(type, member, name, kind, extension, version) type member = nullptr;
  ZGL3_ENTRY_POINTS(ZGL3_MEMBER)
#undef ZGL3_MEMBER

  // Feature switches decided at load time.
  bool framebuffers = false;   // the framebuffer group is complete
  bool queries = false;        // every occlusion-query entry point
  bool shaders = false;        // the shader path (DisableShader clear after loading)
  bool draw_buffers = false;
  bool mipmaps = false;
  bool float_textures = false; // GL_ARB_texture_float or GL 3.0
  bool depth_clamp = false;    // GL_ARB_depth_clamp or GL 3.2
  int32_t max_draw_buffers = 1;
  int32_t version = 0;         // major * 10 + minor of the context
};

// The entry points of the current context (one context at a time).
extern zGL3Api zgl;

// Names the renderer treats as absent, whatever the driver says: extension
// names ("GL_EXT_framebuffer_object") and entry point names ("glDrawBuffers"),
// separated by spaces. For tests of the fallbacks; empty by default.
void zGL3SetMissingNames(const char* names);
const char* zGL3MissingNames();

// True when the extension is advertised by the current context and not in
// the missing names.
bool zGL3HasExtension(const char* extension);

// Fetches every entry point in the set-up order, logging each missing one.
// Sets kSystemDisableShader in system_word when the driver has no GLSL.
// false when a required entry point is missing.
bool zGL3LoadExtensions(uint32_t& system_word);

// Reads the OpenGL error state; on an error logs it with the caller's place
// ("GL invalid value (file:line).") and answers false.
bool zGL3CheckError(const char* file, int line);
#define ZGL3_CHECK_ERROR() zGL3CheckError(__FILE__, __LINE__)
