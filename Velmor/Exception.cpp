#include "Velmor/Exception.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fmt/format.h>

#include <fmt/format.h>

#include "Velmor/Backtrace.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception/Catalogue.hpp"
#include "Velmor/detail/Printable.hpp"
#include "Velmor/detail/Random.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor {

namespace {

std::atomic<int> g_suppressors{0};
std::atomic<unsigned long> g_created{0};

constexpr int MAX_FRAMES = 48;

std::string new_id() {
    // Six characters from [a-z0-9]: enough to find one failure in a log.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 6; ++i) id += alphabet[detail::random_below(sizeof alphabet - 1)];
    return id;
}

// The parameters that hold a name from outside (the command line above
// all): the text shows them escaped, the parameters keep them as given.
bool holds_a_name(std::string_view param) {
    return param == "name" || param == "service" || param == "service_name";
}

// "[_1]" .. "[_N]" take positional arguments; "[name]" takes a parameter.
// "[[" stands for a literal "[".
std::string interpolate(std::string_view format, const Array& args, const Object& params) {
    std::string out;
    out.reserve(format.size() + 32);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '[' && i + 1 < format.size() && format[i + 1] == '[') {
            out += '[';
            ++i;
            continue;
        }
        if (c != '[') {
            out += c;
            continue;
        }
        const std::size_t close = format.find(']', i + 1);
        if (close == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        const std::string_view name = format.substr(i + 1, close - i - 1);
        if (name.size() >= 2 && name[0] == '_' && detail::is_decimal_digits(name.substr(1))) {
            const auto n = detail::parse_integer(name.substr(1), 1, static_cast<std::int64_t>(args.size()));
            if (n) out += args[static_cast<std::size_t>(*n - 1)].to_string();
        } else if (const auto it = params.find(name); it != params.end()) {
            if (name == "error" && it->second.is_number())
                out += errno_text(static_cast<int>(it->second.to_int()));
            else if (it->second.is_array()) {
                out += detail::join_mapped(it->second.as_array(), ", ", [](const Value& v) { return v.to_string(); });
            } else if (holds_a_name(name))
                out += detail::printable(it->second.to_string());
            else
                out += it->second.to_string();
        } else {
            out.append(format.substr(i, close - i + 1));
        }
        i = close;
    }
    return out;
}

// True when every "[name]" of the template (positional ones aside) is a
// parameter.
bool template_fits(std::string_view tmpl, const Object& params) {
    for (std::size_t open = tmpl.find('['); open != std::string_view::npos; open = tmpl.find('[', open + 1)) {
        const std::size_t close = tmpl.find(']', open);
        if (close == std::string_view::npos) break;
        const auto name = tmpl.substr(open + 1, close - open - 1);
        if (name.empty() || name[0] == '_') continue;
        const auto it = params.find(name);
        if (it == params.end() || it->second.is_null()) return false;
    }
    return true;
}

// "Velmor::Exception::Service::X" and "...::Services::X" name one family.
std::string canonical_family(std::string name) {
    static constexpr std::string_view alias = "Velmor::Exception::Service::";
    if (name.rfind(alias, 0) == 0)
        return fmt::format("{}s::{}", alias.substr(0, alias.size() - 2), std::string_view(name).substr(alias.size()));
    else if (name == "Velmor::Exception::Service") name += 's';
    return name;
}

std::string generic_text(const std::string& type, const Object& params) {
    std::string out = type;
    if (params.empty()) return out;
    const auto pair_text = [](const auto& param) {
        const auto& [k, v] = param;
        return k + "=" + ((k == "error" && v.is_number()) ? errno_text(static_cast<int>(v.to_int())) : v.to_string());
    };
    return fmt::format("{}: {}", out, detail::join_mapped(params, " ", pair_text));
}

}  // namespace

std::string errno_text(int error) {
    return detail::error_message(error) + " (" + std::to_string(error) + ")";
}

Exception::StackTraceSuppressor::StackTraceSuppressor() { ++g_suppressors; }
Exception::StackTraceSuppressor::~StackTraceSuppressor() { --g_suppressors; }

unsigned long Exception::created_count() { return g_created.load(); }

Exception::Exception(std::string_view type) : type_(type) {
    ErrnoGuard keep;
    // Accept a full class name as type, and the family word "Service".
    if (type_.rfind(PREFIX, 0) == 0) type_.erase(0, PREFIX.size());
    ++g_created;
    id_ = new_id();
    if (g_suppressors.load() == 0) {
        frames_.resize(MAX_FRAMES);
        const int n = ::backtrace(frames_.data(), MAX_FRAMES);
        frames_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
}

Exception Exception::create(std::string_view type) { return Exception(type); }

Exception Exception::create(std::string_view type, Object params) {
    Exception e(type);
    e.metadata_ = std::move(params);
    return e;
}

Exception Exception::create(std::string_view type, std::string format, Array args, Object params) {
    Exception e(type);
    e.format_ = std::move(format);
    e.args_ = std::move(args);
    e.metadata_ = std::move(params);
    return e;
}

Exception Exception::create_raw(std::string_view type, std::string text) {
    Exception e(type);
    e.raw_ = std::move(text);
    return e;
}

std::string Exception::class_name() const { return std::string(PREFIX) + type_; }

bool Exception::isa(std::string_view cls) const {
    std::string want(cls);
    if (want == "Velmor::Exception") return true;
    if (want.rfind(PREFIX, 0) != 0) want = std::string(PREFIX) + want;
    want = canonical_family(std::move(want));
    const std::string mine = canonical_family(class_name());
    if (mine == want) return true;
    return mine.size() > want.size() && mine.compare(0, want.size(), want) == 0 &&
           mine.compare(want.size(), 2, "::") == 0;
}

Value Exception::get(std::string_view name) const {
    const auto it = metadata_.find(name);
    return it == metadata_.end() ? Value() : it->second;
}

void Exception::set(std::string_view name, Value value) {
    metadata_.insert_or_assign(std::string(name), std::move(value));
    what_.clear();
}

std::optional<int> Exception::error() const {
    const auto it = metadata_.find("error");
    if (it == metadata_.end() || !it->second.is_number()) return std::nullopt;
    return static_cast<int>(it->second.to_int());
}

std::string Exception::get_string() const {
    if (raw_) return *raw_;
    if (format_) return interpolate(*format_, args_, metadata_);
    for (const auto tmpl : Catalogue::message_templates(type_))
        if (template_fits(tmpl, metadata_)) return interpolate(tmpl, args_, metadata_);
    return generic_text(type_, metadata_);
}

std::string Exception::longmess() const {
    if (trace_) return *trace_;
    if (frames_.empty()) return "";
    // Frame 0 is the constructor; the trace starts with its caller.
    std::string out;
    for (const auto& text : Backtrace::frame_texts(frames_.data() + 1, static_cast<int>(frames_.size()) - 1)) {
        out += "  at ";
        out += text;
        out += '\n';
    }
    return out;
}

void Exception::set_longmess(std::string trace) {
    trace_ = std::move(trace);
    what_.clear();
}

std::string Exception::to_string_no_id() const {
    std::string out = get_string();
    const std::string trace = longmess();
    if (!trace.empty()) {
        out += '\n';
        out += trace;
    }
    for (const auto& aux : auxiliary_) {
        out += "\nAuxiliary exception: ";
        out += aux.to_string_no_id();
    }
    return out;
}

std::string Exception::to_string() const { return "(XID " + id_ + ") " + to_string_no_id(); }

void Exception::set_id(std::string id) {
    id_ = std::move(id);
    what_.clear();
}

void Exception::add_auxiliary_exception(const Exception& e) {
    auxiliary_.push_back(e);
    what_.clear();
}

const char* Exception::what() const noexcept {
    try {
        if (what_.empty()) what_ = to_string();
        return what_.c_str();
    } catch (const std::exception&) {
        return "Velmor::Exception";
    }
}

bool is_service_exception_class(std::string_view class_name) {
    return class_name.rfind("Velmor::Exception::Services::", 0) == 0 ||
           class_name.rfind("Velmor::Exception::Service::", 0) == 0;
}

VELMOR_REGISTER_MODULE("Velmor::Exception") {}
VELMOR_REGISTER_MODULE("Velmor::Exception::CORE") {}

}  // namespace Velmor
