#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace steward {

// How the window is drawn. With a graphics driver, Qt Quick draws through
// OpenGL. A machine without one (no DRM device: a virtual machine, a server
// reached over a remote display) would get Mesa's software rasterizer behind
// OpenGL, which loads a compiler of its own, compiles every shader at start
// and holds tens of megabytes for a window that is mostly still; Qt Quick's
// own software renderer draws the same window with a fraction of that.
namespace RenderChoice {

// True when the window should be drawn by Qt Quick's software renderer:
// OpenGL here could only be software, and neither the user nor a test chose
// a renderer (QT_QUICK_BACKEND, QSG_RHI_BACKEND). `exists` says whether a
// device path exists (the real file system outside tests).
bool preferSoftware(const QProcessEnvironment& env,
                    const std::function<bool(const QString&)>& exists);

} // namespace RenderChoice

} // namespace steward
