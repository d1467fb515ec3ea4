// The instance channel on Windows: CreateMutexW with initial ownership,
// FindWindowW and WM_COPYDATA through SendMessageTimeoutW.
#include "skiff/plugins/single_instance/win32_instance_channel.h"

#include <windows.h>

#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "base/win32_text.h"
#include "skiff/plugins/single_instance/hand_over_data.h"

namespace skiff::plugins::single_instance {
namespace {

// Asks the window's thread to destroy the window and end its loop.
constexpr UINT kCloseChannel = WM_APP + 1;

std::string error_text(std::string_view call) { return std::string(call) + ": " + base::win32_error_text(::GetLastError()); }

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// What the window procedure reaches through the window's user data.
struct ReceiverContext {
  MessageReceiver receive;
};

LRESULT CALLBACK receiver_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_COPYDATA: {
      auto* context = reinterpret_cast<ReceiverContext*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      // A tag wider than 32 bits is none of ours: answered, otherwise ignored.
      if (context == nullptr || copy == nullptr || copy->dwData > std::numeric_limits<std::uint32_t>::max()) return TRUE;
      CopyDataMessage received{static_cast<std::uint32_t>(copy->dwData), {}};
      if (copy->lpData != nullptr && copy->cbData > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
        received.data.assign(bytes, bytes + copy->cbData);
      }
      return static_cast<LRESULT>(context->receive(received));
    }
    case kCloseChannel:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // The context belongs to the window's thread, which outlives the window.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

class Win32InstancePeer : public InstancePeer {
 public:
  explicit Win32InstancePeer(HWND window) : window_(window) {}

  void allow_foreground() override {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window_, &process);
    if (process != 0) ::AllowSetForegroundWindow(process);
  }

  Result<std::uint32_t> send(const CopyDataMessage& message, std::chrono::milliseconds timeout) override {
    if (message.data.size() > std::numeric_limits<DWORD>::max()) return std::unexpected("hand-over message too large");
    COPYDATASTRUCT copy{};
    copy.dwData = message.dw_data;
    copy.cbData = static_cast<DWORD>(message.data.size());
    copy.lpData = message.data.empty() ? nullptr : const_cast<std::uint8_t*>(message.data.data());
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                              static_cast<UINT>(timeout.count()), &answer) == 0) {
      return std::unexpected(error_text("SendMessageTimeoutW"));
    }
    return static_cast<std::uint32_t>(answer);
  }

 private:
  HWND window_;
};

class Win32InstanceChannel : public InstanceChannel {
 public:
  explicit Win32InstanceChannel(const ChannelNames& names)
      : mutex_name_(base::to_wide(names.mutex)), class_name_(base::to_wide(names.klass)), title_(base::to_wide(names.window)) {}
  Win32InstanceChannel(const Win32InstanceChannel&) = delete;
  Win32InstanceChannel& operator=(const Win32InstanceChannel&) = delete;
  ~Win32InstanceChannel() override { release(); }

  Result<ClaimOutcome> claim() override {
    UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, mutex_name_.c_str()));
    const DWORD error = ::GetLastError();
    if (!mutex) return std::unexpected(error_text("CreateMutexW"));
    if (error == ERROR_ALREADY_EXISTS) return ClaimOutcome::AlreadyClaimed;
    mutex_ = std::move(mutex);
    return ClaimOutcome::FirstInstance;
  }

  std::unique_ptr<InstancePeer> find() override {
    HWND window = ::FindWindowW(class_name_.c_str(), title_.c_str());
    if (window == nullptr) return nullptr;
    return std::make_unique<Win32InstancePeer>(window);
  }

  Result<void> listen(MessageReceiver receive) override {
    if (!mutex_) return std::unexpected("the instance channel is not claimed");
    if (window_thread_.joinable()) return std::unexpected("the instance channel is already listening");
    auto context = std::make_shared<ReceiverContext>(ReceiverContext{std::move(receive)});
    std::promise<Result<HWND>> created;
    std::future<Result<HWND>> window = created.get_future();
    // The thread keeps what the window needs, so that a release from inside
    // the receiver can leave the thread to end on its own.
    window_thread_ = std::thread([class_name = class_name_, title = title_, context, created = std::move(created)]() mutable {
      run_window(class_name, title, context.get(), created);
    });
    Result<HWND> outcome = window.get();
    if (!outcome) {
      window_thread_.join();
      return std::unexpected(outcome.error());
    }
    std::lock_guard guard(window_mutex_);
    window_ = *outcome;
    return {};
  }

  void release() override {
    std::lock_guard release_guard(release_mutex_);
    {
      std::lock_guard guard(window_mutex_);
      if (window_ != nullptr) ::PostMessageW(window_, kCloseChannel, 0, 0);
      window_ = nullptr;
    }
    if (window_thread_.joinable()) {
      if (window_thread_.get_id() == std::this_thread::get_id()) {
        window_thread_.detach();
      } else {
        window_thread_.join();
      }
    }
    if (mutex_) {
      // Only the claiming thread owns the mutex; closing the last handle
      // ends it all the same.
      ::ReleaseMutex(mutex_.get());
      mutex_.reset();
    }
  }

 private:
  // The window's thread: registers the class, creates the window, then
  // dispatches its messages until the window is destroyed.
  static void run_window(const std::wstring& class_name, const std::wstring& title, ReceiverContext* context,
                         std::promise<Result<HWND>>& created) {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = receiver_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name.c_str();
    if (::RegisterClassExW(&window_class) == 0) {
      created.set_value(std::unexpected(error_text("RegisterClassExW")));
      return;
    }
    // A 0 x 0 pop-up at 0, 0 without parent or menu that never takes the
    // activation, stays out of the taskbar and lets the mouse through.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_LAYERED,
                                    class_name.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module,
                                    context);
    if (window == nullptr) {
      created.set_value(std::unexpected(error_text("CreateWindowExW")));
      ::UnregisterClassW(class_name.c_str(), module);
      return;
    }
    created.set_value(window);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (::IsWindow(window)) ::DestroyWindow(window);
    ::UnregisterClassW(class_name.c_str(), module);
  }

  std::wstring mutex_name_;
  std::wstring class_name_;
  std::wstring title_;
  UniqueHandle mutex_;
  std::thread window_thread_;
  std::mutex release_mutex_;  // one release at a time
  std::mutex window_mutex_;   // guards window_
  HWND window_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<InstanceChannel>> make_win32_channel(std::string_view identifier) {
  if (identifier.empty() || identifier.find('\\') != std::string_view::npos) {
    return std::unexpected("unusable application identifier for the instance channel: " + std::string(identifier));
  }
  return std::make_unique<Win32InstanceChannel>(channel_names(identifier));
}

}  // namespace skiff::plugins::single_instance
