// The library that carries the device listing tool's bytes as the resource ":/devcon.exe".
// The resource is compiled in by the build; this file only gives the library a body.
namespace varudo {
int device_tool_resource_anchor = 0;
}  // namespace varudo
