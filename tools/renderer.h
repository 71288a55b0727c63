#pragma once

// Which OpenGL driver draws here: what the program's window and the page in
// Firefox and WebKit are drawn with on a private X server, whose GLX draws
// in software, and what decides their reference pictures. Asked of Mesa's
// software device through EGL, with no X server.

#include <string>

// GL_RENDERER and GL_VERSION, on one line: "llvmpipe (LLVM 15.0.6, 256
// bits) | 4.5 (Compatibility Profile) Mesa 22.3.6". Throws if no software
// OpenGL context can be made.
std::string rendererName();

// The driver (the renderer's first word) and the Mesa version, without a
// distribution's revision: "llvmpipe Mesa 22.3.6". What draws pictures the
// same way, bit for bit.
std::string rendererIdentity(const std::string& name);
inline std::string rendererIdentity() { return rendererIdentity(rendererName()); }
