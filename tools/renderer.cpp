/*
 * Finds a software device in EGL's device list, makes an OpenGL context current on it without a
 * surface just long enough to read two strings, and takes it all down again. The result joins both
 * strings on one line, which a second function cuts down to driver and Mesa version by text search
 * alone. Set-up failures that are detected throw std::runtime_error.
 */
#include "renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Looks an EGL extension's function up, or throws.
template <typename Function> Function eglFunction(const char* name)
{
    auto* function = reinterpret_cast<Function>(eglGetProcAddress(name));
    if (function == nullptr) {
        throw std::runtime_error(std::string("EGL lacks ") + name);
    }
    return function;
}

// Mesa's software device, as GLX on a private X server draws: the same
// driver, chosen by the same settings (GALLIUM_DRIVER, LIBGL_ALWAYS_SOFTWARE,
// MESA_LOADER_DRIVER_OVERRIDE), even where a GPU is there too.
EGLDisplay softwareDisplay()
{
    const auto queryDevices = eglFunction<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    const auto queryDeviceString = eglFunction<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    const auto platformDisplay = eglFunction<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    EGLint count = 0;
    // With no array to fill, this call only asks for the number of devices, which sizes the vector
    // for the second call.
    if (queryDevices(0, nullptr, &count) == EGL_FALSE || count <= 0) {
        throw std::runtime_error("EGL lists no devices");
    }
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    queryDevices(count, devices.data(), &count);
    for (EGLDeviceEXT device : devices) {
        const char* extensions = queryDeviceString(device, EGL_EXTENSIONS);
        if (extensions != nullptr && std::strstr(extensions, "EGL_MESA_device_software") != nullptr) {
            return platformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        }
    }
    throw std::runtime_error("EGL lists no software device");
}

const char* text(GLenum name)
{
    // glGetString returns null on failure, and building a std::string from null is undefined, so
    // null becomes empty text.
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return value != nullptr ? value : "";
}

} // namespace

std::string rendererName()
{
    const EGLDisplay display = softwareDisplay();
    // The API must be bound before eglCreateContext, as EGL otherwise makes contexts for OpenGL
    // ES.
    if (eglInitialize(display, nullptr, nullptr) == EGL_FALSE || eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        throw std::runtime_error("cannot start OpenGL on the software device");
    }
    // No surface: the names need only a current context.
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_FALSE) {
        eglTerminate(display);
        throw std::runtime_error("cannot make an OpenGL context on the software device");
    }
    // Copied while the context is current, since the strings belong to the driver.
    std::string name = std::string(text(GL_RENDERER)) + " | " + text(GL_VERSION);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return name;
}

std::string rendererIdentity(const std::string& name)
{
    // name: "llvmpipe (LLVM 15.0.6, 256 bits) | 4.5 (...) Mesa 22.3.6-1+deb12u1"
    std::string driver = name.substr(0, name.find_first_of(" |"));
    const std::size_t mesa = name.find("Mesa ");
    if (mesa == std::string::npos) {
        return driver;
    }
    const std::size_t version = mesa + 5;
    // In "Mesa 22.3.6-1+deb12u1" the search stops at the hyphen, which leaves the six characters
    // "22.3.6"; if nothing follows the version, the rest of the string is taken.
    const std::size_t end = name.find_first_not_of("0123456789.", version);
    return driver + " Mesa " + name.substr(version, end == std::string::npos ? std::string::npos : end - version);
}
