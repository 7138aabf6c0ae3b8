#pragma once
// Window implementations that only record what they are told: the host uses
// them until the real windows exist, and tests read them back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/kx_candidate_window_intf.h"
#include "host/kx_mode_hint_window_intf.h"

namespace kx {

// How many calls of each kind a recording window keeps (the oldest go first).
inline constexpr std::size_t kx_recording_window_history = 64;

class TkxRecordingCandidateWindow final : public IkxCandidateWindow {
 public:
  struct TkxShowCall {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool prefer_above = false;
    std::int32_t clearance = 0;
    std::int32_t line_rise = 0;
    friend bool operator==(const TkxShowCall&, const TkxShowCall&) = default;
  };
  struct TkxAppearance {
    std::u16string font_name;
    std::int32_t font_size = 0;
    std::int32_t color_scheme = 0;
    bool vertical = false;
  };

  void apply_appearance(const std::u16string& font_name, std::int32_t font_size, std::int32_t color_scheme,
                        bool vertical) override;
  void hide_window() override;
  void prepare_for_anchor(TkxPoint anchor) override;
  void set_debug_context(const std::u16string& text, TkxLeftContextSource source, bool document_reported) override;
  void show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance,
               std::int32_t line_rise) override;
  void update_candidates(const TkxCandidateWindowContent& content) override;
  bool has_native_handle() const override { return m_native_handle; }
  bool get_screen_rect(TkxRect& rect) const override;

  // What it was told, in order of arrival per kind (the recent history).
  std::vector<TkxAppearance> m_appearances;
  std::vector<TkxPoint> m_prepared_anchors;
  std::vector<TkxShowCall> m_shows;
  std::vector<TkxCandidateWindowContent> m_fills;
  std::u16string m_debug_context;
  std::int32_t m_hide_count = 0;
  bool m_visible = false;
  // Tests pretend a native window with a screen rectangle.
  bool m_native_handle = false;
  TkxRect m_screen_rect;
  // Runs while a fill is drawn, once it is recorded (tests do something
  // meanwhile).
  std::function<void(const TkxCandidateWindowContent&)> m_on_fill;
};

class TkxRecordingModeHintWindow final : public IkxModeHintWindow {
 public:
  struct TkxHint {
    TkxPoint anchor;
    std::int32_t line_height = 0;
    TkxInputMode mode = im_chinese;
    std::int32_t color_scheme = 0;
    std::int32_t hold_ms = 0;
  };
  void show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode, std::int32_t color_scheme,
                 std::int32_t hold_ms) override;
  void dismiss() override;

  std::vector<TkxHint> m_hints;
  std::int32_t m_dismiss_count = 0;
};

std::unique_ptr<IkxCandidateWindow> make_recording_candidate_window();
std::unique_ptr<IkxModeHintWindow> make_recording_mode_hint_window();

}  // namespace kx
