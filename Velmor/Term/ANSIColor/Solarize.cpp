/*
 * Turns Solarized colour names into the names ANSIColor renders, using one of three tables picked
 * by the terminal's colour count. Both colored() forms run prepare() first, which fills the shared
 * count, palette and safe answer, and return plain text when colour is off. The list form renders
 * its first entry through escape_of() and its cache; the text form translates name by name and
 * leaves the rendering to ANSIColor::colored(). _init_once() drops the shared state together,
 * because cached escapes are only right for the palette they were made with.
 */
#include "Velmor/Term/ANSIColor/Solarize.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Output/Formatted/Terminal.hpp"
#include "Velmor/Term/ANSIColor.hpp"
#include "Velmor/Terminal.hpp"

namespace Velmor::Term::ANSIColor::Solarize {

namespace {

constexpr std::string_view RENDERER = "Velmor::Term::ANSIColor";

// No value means TERM has not been looked at yet; 0 means it was and gave no colours, so the
// lookup is not repeated.
std::optional<int> g_max_colors;
const Palette* g_palette = nullptr;
std::optional<bool> g_safe;
// Keyed by the spec as the caller wrote it, before any translation.
std::map<std::string, std::string, std::less<>> g_colors;
bool g_init_done = false;

Palette with_backgrounds(std::initializer_list<std::pair<const std::string, std::string>> fg) {
    Palette p(fg);
    // Each background name follows from its foreground one: "base03" with "ansi234" also gives
    // "on_base03" with "on_ansi234".
    for (const auto& [name, spec] : fg) p.emplace("on_" + name, "on_" + spec);
    return p;
}

// The base tones in the 16- and 8-colour palettes; the accents they lack
// fall through to the plain colour names.
Palette base_tones(std::initializer_list<std::pair<const std::string, std::string>> tones,
                   std::initializer_list<std::pair<const std::string, std::string>> accents) {
    Palette p = with_backgrounds(tones);
    p.insert(accents.begin(), accents.end());
    return p;
}

// The result depends on the palette: "red" becomes "ansi160" with the 256-colour table but stays
// "red" with the other two, which have no entry for it.
std::string translate(std::string_view word) {
    if (g_palette)
        if (const auto it = g_palette->find(word); it != g_palette->end()) return it->second;
    return std::string(word);
}

// Call this only after prepare(): once the count is above 0, g_safe is dereferenced without a
// test.
bool colour_is_off() { return g_max_colors.value_or(0) == 0 || !*g_safe; }

void prepare() {
    // This has to come first, since a clearing call would wipe what the next two steps fill.
    _init_once();
    if (!g_max_colors) _set_cached_palette_ref();
    if (!g_safe) g_safe = Terminal::it_is_safe_to_colorize() == 1;
}

// Splits the spec on spaces and tabs, translates word by word and caches the rendered result: with
// 256 colours "bold blue" is rendered as "bold ansi33". The returned reference survives later
// insertions into the map, but not a clearing by _init_once().
const std::string& escape_of(const std::string& spec) {
    if (const auto it = g_colors.find(spec); it != g_colors.end()) return it->second;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < spec.size()) {
        while (i < spec.size() && (spec[i] == ' ' || spec[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < spec.size() && spec[i] != ' ' && spec[i] != '\t') ++i;
        if (start < i) words.push_back(translate(std::string_view(spec).substr(start, i - start)));
    }
    return g_colors.emplace(spec, ANSIColor::color(fmt::format("{}", fmt::join(words, " ")))).first->second;
}

}  // namespace

const Palette& solarize256() {
    static const Palette p = with_backgrounds({{"base03", "ansi234"},
                                               {"base02", "ansi235"},
                                               {"base01", "ansi240"},
                                               {"base00", "ansi241"},
                                               {"base0", "ansi244"},
                                               {"base1", "ansi245"},
                                               {"base2", "ansi254"},
                                               {"base3", "ansi230"},
                                               {"yellow", "ansi136"},
                                               {"orange", "ansi166"},
                                               {"red", "ansi160"},
                                               {"magenta", "ansi125"},
                                               {"violet", "ansi61"},
                                               {"blue", "ansi33"},
                                               {"cyan", "ansi37"},
                                               {"green", "ansi64"}});
    return p;
}

const Palette& solarize16() {
    static const Palette p = base_tones({{"base03", "bright_black"},
                                         {"base02", "black"},
                                         {"base01", "bright_green"},
                                         {"base00", "bright_yellow"},
                                         {"base0", "bright_blue"},
                                         {"base1", "bright_cyan"},
                                         {"base2", "white"},
                                         {"base3", "bright_white"}},
                                        {{"orange", "bright_red"}, {"violet", "bright_magenta"}});
    return p;
}

// With no bright tones to use, the eight base names share six colours: base03 and base02 are both
// black, base2 and base3 both white.
const Palette& solarize8() {
    static const Palette p = base_tones({{"base03", "black"},
                                         {"base02", "black"},
                                         {"base01", "green"},
                                         {"base00", "yellow"},
                                         {"base0", "blue"},
                                         {"base1", "cyan"},
                                         {"base2", "white"},
                                         {"base3", "white"}},
                                        {{"orange", "red"}, {"violet", "magenta"}});
    return p;
}

void _set_cached_palette_ref() {
    if (g_max_colors) return;
    const char* term = std::getenv("TERM");
    g_max_colors = Terminal::get_max_colors_for_terminal(term ? term : "").value_or(0);
    // A table is taken only when the terminal has at least that many colours, so 88 gets the
    // 16-colour table; the last one serves every count from 1 to 15.
    if (*g_max_colors >= 256)
        g_palette = &solarize256();
    else if (*g_max_colors >= 16)
        g_palette = &solarize16();
    else if (*g_max_colors > 0)
        g_palette = &solarize8();
    else
        g_palette = nullptr;
}

std::string colored(const std::vector<std::string>& colours, const std::vector<std::string>& texts) {
    prepare();
    if (colours.empty() || colour_is_off()) return fmt::format("{}", fmt::join(texts, JOIN_SEPARATOR));
    LoadModule::load_scriptvm_module(RENDERER);
    return fmt::format("{}{}{}", escape_of(colours.front()), fmt::join(texts, JOIN_SEPARATOR), ANSI_RESET);
}

std::string colored(std::string_view text, const std::vector<std::string>& names) {
    prepare();
    if (colour_is_off()) return std::string(text);
    LoadModule::load_scriptvm_module(RENDERER);
    std::vector<std::string> translated;
    translated.reserve(names.size());
    // Names are looked up whole here, not split as in escape_of(), so a single element "bold blue"
    // finds no entry and goes on unchanged.
    for (const auto& n : names) translated.push_back(translate(n));
    return ANSIColor::colored(text, translated);
}

std::optional<int> _cached_max_colors() { return g_max_colors; }
const Palette* _cached_palette_ref() { return g_palette; }
const std::map<std::string, std::string, std::less<>>& _get_cached_colors() { return g_colors; }

void _init_once() {
    if (g_init_done && !Terminal::_disable_init_once) return;
    g_init_done = true;
    // Terminal keeps its own cache of counts, which is not cleared here, so the next choice may
    // get the same count back without a new query.
    g_max_colors.reset();
    g_palette = nullptr;
    g_safe.reset();
    g_colors.clear();
}

VELMOR_REGISTER_MODULE("Velmor::Term::ANSIColor::Solarize") {
    LoadModule::provide<Output::Formatted::Terminal::Colored>(
        "Velmor::Term::ANSIColor::Solarize", "colored",
        [](const std::vector<std::string>& colours, std::string_view text) {
            // The registered signature carries one text; wrapping it in a one-element vector
            // selects the list form of colored().
            return colored(colours, std::vector<std::string>{std::string(text)});
        });
}

}  // namespace Velmor::Term::ANSIColor::Solarize
