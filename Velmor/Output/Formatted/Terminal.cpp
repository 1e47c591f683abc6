/*
 * Colours text through a palette module loaded on first need, and falls back to the plain text
 * whenever colour is off or the palette cannot be used. _format_text() asks the two cached
 * questions before it looks up the renderer. The answers are shared by all objects of the class,
 * so a change of product_dir has no effect on an answer already taken until _clear_cache() runs.
 */
#include "Velmor/Output/Formatted/Terminal.hpp"

#include <sys/stat.h>

#include <optional>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor {

namespace {
// An empty optional means "not asked yet", which differs from a cached false.
std::optional<bool> g_color_off;
std::optional<bool> g_palette_loaded;

bool color_off_file_exists() {
    ErrnoGuard keep;
    const std::string path =
        Output::Formatted::Terminal::product_dir + "/" + std::string(Output::Formatted::Terminal::COLOR_OFF_FILE);
    struct stat st{};
    // Any failure of stat(), not just a missing file, counts as "no touch file" and leaves colour
    // on.
    return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

bool Output::Formatted::Terminal::_disable_color() {
    if (!g_color_off) g_color_off = color_off_file_exists();
    return *g_color_off;
}

void Output::Formatted::Terminal::_clear_cache() {
    g_color_off.reset();
    g_palette_loaded.reset();
}

bool Output::Formatted::Terminal::_try_to_load_solarize() {
    if (!g_palette_loaded) {
        try {
            LoadModule::load_scriptvm_module(PALETTE_MODULE);
            g_palette_loaded = true;
        } catch (const std::exception&) {
            // Without the palette the output stays plain.
            g_palette_loaded = false;
        }
    }
    return *g_palette_loaded;
}

std::string Output::Formatted::Terminal::_format_text(std::string_view colour, std::string_view text) const {
    // The order matters: with no colour or with colour off, the palette module is never loaded
    // from here.
    if (!colour.empty() && !_disable_color() && _try_to_load_solarize()) {
        if (const auto* colored = LoadModule::find_entry<Colored>(PALETTE_MODULE, "colored"))
            return (*colored)({std::string(colour)}, text);
    }
    return Plain::_format_text(colour, text);
}

VELMOR_REGISTER_MODULE("Velmor::Output::Formatted::Terminal") {
    LoadModule::provide<Output::Factory>("Velmor::Output::Formatted::Terminal", "new", [](Output::Options options) -> std::unique_ptr<Output> {
        return std::make_unique<Output::Formatted::Terminal>(std::move(options));
    });
}

}  // namespace Velmor
