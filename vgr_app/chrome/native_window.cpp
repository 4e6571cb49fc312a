/*
 * Answers two native messages for a frameless window and hands back an empty optional for the
 * rest. WM_NCCALCSIZE settles how much of the window is client area. WM_NCHITTEST goes first to
 * native_window_hit_test, which gathers geometry, cursor and title bar state into a HitTestInput
 * and leaves the decision to window_hit_code, and then to the desktop window manager. System
 * functions that may be absent are looked up once, kept in local statics and tested for null
 * before use. Outside Windows the same three entry points are stubs.
 */
#include "vgr_app/chrome/native_window.hpp"

#include <QWidget>

#include "vgr_app/chrome/window_hit_test.hpp"

#ifdef Q_OS_WIN
#include <QCursor>
#include <QToolButton>

#include "vgr_app/chrome/title_bar.hpp"

#include <windows.h>
#endif

namespace vgr_app {

#ifdef Q_OS_WIN
namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using DwmDefWindowProcFunction = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM, LRESULT*);

// A function of a system library looked up at run time: the per-DPI
// functions exist from Windows 10 1607 on, and the program needs no import
// library for the desktop window manager. The detour through void (*)() is
// the cast compilers accept between unrelated function types.
template <class Function>
Function library_function(HMODULE library, const char* name) {
  // A missing library gives a null function, just as a missing name does, so callers need to test
  // only the result.
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

DwmDefWindowProcFunction dwm_def_window_proc() {
  // Looked up on first use and kept; the library is not released, so the pointer stays valid.
  static const auto function =
      library_function<DwmDefWindowProcFunction>(LoadLibraryW(L"dwmapi.dll"), "DwmDefWindowProc");
  return function;
}

MSG* read_message(const QByteArray& event_type, void* message) {
  if (message == nullptr) return nullptr;
  // The cast below holds for these two event types, under which Qt passes a MSG.
  if (event_type != "windows_generic_MSG" && event_type != "windows_dispatcher_MSG") return nullptr;
  return static_cast<MSG*>(message);
}

ResizeBorder window_resize_border(HWND hwnd) {
  static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  static const auto get_dpi_for_window = library_function<GetDpiForWindowFunction>(user32, "GetDpiForWindow");
  static const auto get_metrics_for_dpi =
      library_function<GetSystemMetricsForDpiFunction>(user32, "GetSystemMetricsForDpi");
  // Without the per-DPI call, 96 is used, the Windows value for 100% scaling.
  const UINT dpi = get_dpi_for_window != nullptr ? get_dpi_for_window(hwnd) : 96;
  int fx = 0;
  int fy = 0;
  int padded = 0;
  if (get_metrics_for_dpi != nullptr) {
    fx = get_metrics_for_dpi(SM_CXSIZEFRAME, dpi);
    fy = get_metrics_for_dpi(SM_CYSIZEFRAME, dpi);
    padded = get_metrics_for_dpi(SM_CXPADDEDBORDER, dpi);
  } else {
    fx = GetSystemMetrics(SM_CXSIZEFRAME);
    fy = GetSystemMetrics(SM_CYSIZEFRAME);
    padded = GetSystemMetrics(SM_CXPADDEDBORDER);
  }
  return resize_border(static_cast<int>(dpi), fx, fy, padded);
}

}  // namespace

std::optional<int> native_window_hit_test(QWidget* window, const QByteArray& event_type, void* message) {
  auto* host = dynamic_cast<FramelessWindowHost*>(window);
  MSG* msg = read_message(event_type, message);
  if (host == nullptr || host->title_bar == nullptr || msg == nullptr || msg->message != WM_NCHITTEST) {
    return std::nullopt;
  }
  HitTestInput input;
  input.maximized = window->isMaximized();
  // A maximised window leaves the rectangle, cursor and border at their defaults.
  if (!input.maximized) {
    RECT rect{};
    GetWindowRect(msg->hwnd, &rect);
    input.window_rect = {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                         static_cast<int>(rect.bottom)};
    input.cursor = cursor_from_lparam(static_cast<std::intptr_t>(msg->lParam));
    input.border = window_resize_border(msg->hwnd);
  }
  // Qt's cursor position is in logical coordinates, which mapFromGlobal needs; window_rect above
  // holds native ones, so the two must not be mixed.
  const QPoint global = QCursor::pos();
  const QToolButton* maximize = host->title_bar->maximize_button;
  input.on_maximize_button =
      maximize != nullptr && maximize->isVisible() && maximize->rect().contains(maximize->mapFromGlobal(global));
  input.draggable = host->title_bar->is_draggable_at(global);
  return window_hit_code(input);
}

std::optional<qintptr> native_window_event(QWidget* window, const QByteArray& event_type, void* message) {
  MSG* msg = read_message(event_type, message);
  if (window == nullptr || msg == nullptr) return std::nullopt;
  if (msg->message == WM_NCCALCSIZE && msg->wParam != 0) {
    // The whole window is client area; a maximised window would otherwise
    // reach past the monitor by the invisible frame.
    if (IsZoomed(msg->hwnd) && msg->lParam != 0) {
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam);
      const int padded = GetSystemMetrics(SM_CXPADDEDBORDER);
      // The proposed rectangle shrinks on all four sides. With a frame of 4 and a padding of 4, dx
      // is 8, so a left edge at -8 becomes 0 and a right edge at 1928 becomes 1920.
      const int dx = GetSystemMetrics(SM_CXSIZEFRAME) + padded;
      const int dy = GetSystemMetrics(SM_CYSIZEFRAME) + padded;
      params->rgrc[0].left += dx;
      params->rgrc[0].right -= dx;
      params->rgrc[0].top += dy;
      params->rgrc[0].bottom -= dy;
    }
    // Zero is an answer here, not the lack of one: it tells Windows to take rgrc[0] as the client
    // area.
    return 0;
  }
  if (msg->message == WM_NCHITTEST) {
    // This test goes first. It declines when the window is no FramelessWindowHost or has no title
    // bar yet, and then the desktop window manager may answer for its caption buttons.
    if (const std::optional<int> code = native_window_hit_test(window, event_type, message)) return *code;
    if (const DwmDefWindowProcFunction dwm = dwm_def_window_proc()) {
      LRESULT result = 0;
      if (dwm(msg->hwnd, msg->message, msg->wParam, msg->lParam, &result)) return result;
    }
  }
  return std::nullopt;
}

bool native_show_window_toggle(QWidget* window) {
  // winId creates the native window if there is none yet.
  const auto hwnd = reinterpret_cast<HWND>(window->winId());
  ShowWindow(hwnd, window->isMaximized() ? SW_RESTORE : SW_MAXIMIZE);
  return true;
}

#else

std::optional<int> native_window_hit_test(QWidget*, const QByteArray&, void*) { return std::nullopt; }

std::optional<qintptr> native_window_event(QWidget*, const QByteArray&, void*) { return std::nullopt; }

bool native_show_window_toggle(QWidget*) { return false; }

#endif

}  // namespace vgr_app
