// What the shell needs to open a window.
#pragma once

#include <optional>
#include <string>

namespace vorlin::shell {

struct WindowOptions {
  std::string label;
  std::string url;  // absolute, or relative to the scheme's root
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
};

}  // namespace vorlin::shell
