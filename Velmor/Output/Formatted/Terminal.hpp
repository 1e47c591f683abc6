// Velmor::Output::Formatted::Terminal: plain text with colours from the
// palette module "Velmor::Term::ANSIColor::Solarize", when that module is
// available and colour is not switched off by the touch file
// <product_dir>/disablecolor.  Both answers are taken once per process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Output/Formatted/Plain.hpp"

namespace Velmor {

class Output::Formatted::Terminal : public Output::Formatted::Plain {
  public:
    /// The directory of the colour-off touch file.
    inline static std::string product_dir = Velmor::Config::Install::VAR_DIR;
    static constexpr std::string_view COLOR_OFF_FILE = "disablecolor";

    /// The palette's renderer, the entry "colored" of its module: the colour
    /// list and the text give the coloured text.
    using Colored = std::function<std::string(const std::vector<std::string>&, std::string_view)>;
    static constexpr std::string_view PALETTE_MODULE = "Velmor::Term::ANSIColor::Solarize";

    using Plain::Plain;

    /// True when colour is off (the touch file exists); cached.
    static bool _disable_color();
    /// Forgets the cached colour-off answer and the palette attempt.
    static void _clear_cache();
    /// Loads the palette module once; true when it is loaded.
    static bool _try_to_load_solarize();

  protected:
    std::string _format_text(std::string_view colour, std::string_view text) const override;
};

}  // namespace Velmor
