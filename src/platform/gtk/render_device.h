#pragma once
// Whether the machine offers a GPU to draw web pages with.
namespace orvel::platform::gtk {

// True when a DRM render node (/dev/dri/renderD*) exists. Without one, WebKit
// composites on a software GL stack, which draws the page seconds late (a
// virtual display, a remote desktop, a virtual machine without 3D); painting
// on the CPU without compositing is then far quicker.
bool has_render_node();

}  // namespace orvel::platform::gtk
