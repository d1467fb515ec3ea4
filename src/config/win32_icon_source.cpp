// The icon source on Windows: the icon group resource of the program's own
// executable, read through user32 and gdi32.
#include <windows.h>

#include "config/window_icon.h"

namespace config {
namespace {

template <class T>
T as_handle(SysHandle handle) {
  return reinterpret_cast<T>(handle);
}
template <class T>
SysHandle from_handle(T handle) {
  return reinterpret_cast<SysHandle>(handle);
}

class Win32IconSource final : public IconSource {
 public:
  int system_metric(SystemMetric metric) override {
    return ::GetSystemMetrics(metric == SystemMetric::IconWidth ? SM_CXICON : SM_CYICON);
  }

  SysHandle module_handle() override { return from_handle(::GetModuleHandleW(nullptr)); }

  SysHandle load_icon(SysHandle module, int resource_id, int width, int height) override {
    // No shared handle, no default size, default colours.
    return from_handle(::LoadImageW(as_handle<HINSTANCE>(module), MAKEINTRESOURCEW(resource_id), IMAGE_ICON, width,
                                    height, 0));
  }

  bool icon_parts(SysHandle icon, IconParts& parts) override {
    ICONINFO info{};
    if (!::GetIconInfo(as_handle<HICON>(icon), &info)) return false;
    parts.mask = from_handle(info.hbmMask);
    parts.color = from_handle(info.hbmColor);
    return true;
  }

  SysHandle create_memory_dc() override { return from_handle(::CreateCompatibleDC(nullptr)); }

  int read_bitmap_bits(SysHandle dc, SysHandle bitmap, std::uint32_t first_line, std::uint32_t lines,
                       std::uint8_t* pixels, const BitmapReadHeader& header) override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = header.header_size;
    info.bmiHeader.biWidth = header.width;
    info.bmiHeader.biHeight = header.height;
    info.bmiHeader.biPlanes = header.planes;
    info.bmiHeader.biBitCount = header.bit_count;
    info.bmiHeader.biCompression = header.compression;
    return ::GetDIBits(as_handle<HDC>(dc), as_handle<HBITMAP>(bitmap), first_line, lines, pixels, &info, DIB_RGB_COLORS);
  }

  void delete_dc(SysHandle dc) override { ::DeleteDC(as_handle<HDC>(dc)); }
  void delete_bitmap(SysHandle bitmap) override { ::DeleteObject(as_handle<HBITMAP>(bitmap)); }
  void destroy_icon(SysHandle icon) override { ::DestroyIcon(as_handle<HICON>(icon)); }
  std::uint32_t last_error() override { return ::GetLastError(); }
};

}  // namespace

std::unique_ptr<IconSource> make_platform_icon_source() { return std::make_unique<Win32IconSource>(); }

}  // namespace config
