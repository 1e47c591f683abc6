// Velmor::Term::ANSIColor::Solarize: the Solarized colour names rendered
// for what the terminal can show (256, 16 or 8 colours), and no colour at
// all where colouring is not safe (Velmor::Terminal).
//
// The palette is chosen once per process from the colour count of the
// terminal named by TERM; a name the palette lacks goes to the ANSI
// rendering unchanged, so "bold" or "red" work everywhere.  Escape texts
// are rendered once per list of colour names.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Term::ANSIColor::Solarize {

using Palette = std::map<std::string, std::string, std::less<>>;

/// The sequence that ends a coloured run.
inline constexpr std::string_view ANSI_RESET = "\x1b[0m";
/// What colored() puts between its pieces.
inline constexpr std::string_view JOIN_SEPARATOR = "";

const Palette& solarize256();
const Palette& solarize16();
const Palette& solarize8();

/// Colour-list form: the escape text of colours[0], the texts and
/// ANSI_RESET, joined; the texts alone when there is no colour or
/// colouring is not safe.
std::string colored(const std::vector<std::string>& colours, const std::vector<std::string>& texts);
/// Text form: the text rendered with the names (each through the palette);
/// the text unchanged when there is no colour or colouring is not safe.
std::string colored(std::string_view text, const std::vector<std::string>& names);

/// Takes the colour count of TERM and chooses the palette, once.
void _set_cached_palette_ref();
/// The colour count taken (0: none), or none before the first choice.
std::optional<int> _cached_max_colors();
/// The chosen palette; nullptr when there is none.
const Palette* _cached_palette_ref();
/// The escape texts rendered so far, by their colour names.
const std::map<std::string, std::string, std::less<>>& _get_cached_colors();
/// Clears the count, palette, escape texts and the safe answer; after its
/// first call it does nothing unless Terminal::_disable_init_once is set.
void _init_once();

}  // namespace Velmor::Term::ANSIColor::Solarize
