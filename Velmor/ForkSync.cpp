#include "Velmor/ForkSync.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ForkAsync.hpp"
#include "Velmor/JSON/Sanitize.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/Sereal/Decoder.hpp"
#include "Velmor/Sereal/Encoder.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor {

namespace {

// The record's entry that is always undefined (kept for readers of the
// record format; the parent ignores it).
constexpr const char* RESERVED_KEY = "_reserved";

// The record of an exception of the panel's family.
Object record_from_exception(const Exception& e) {
    Object metadata;
    for (const auto& [name, value] : e.metadata()) {
        if (!value.is_array() && !value.is_object()) metadata.emplace(name, value);
    }
    Object structured{{"class", e.class_name()},
                      {"string", e.get_string()},
                      {"longmess", e.longmess()},
                      {"metadata", metadata}};
    if (const auto err = e.metadata().find("error"); err != e.metadata().end() && is_true(err->second)) {
        if (const auto n = err->second.to_int(); n != 0) structured["metadata_errno"] = n;
    }
    return Object{{"_exception", e.get_string()},
                  {"_full_exception_text", e.to_string()},
                  {"_structured_exception", structured},
                  {"_return", Value()},
                  {RESERVED_KEY, Value()}};
}

Object record_from_text(const std::string& text) {
    return Object{{"_exception", text},
                  {"_full_exception_text", text},
                  {"_structured_exception", Value()},
                  {"_return", Value()},
                  {RESERVED_KEY, Value()}};
}

[[noreturn]] void die_errno(const char* what) { throw PlainError(std::string(what) + ": " + errno_text(errno)); }

void write_all(int fd, const std::string& data) {
    if (const auto r = detail::write_all(fd, data); !r.ok()) {
        errno = r.error;
        die_errno("The child failed to write its result");
    }
}

// The child's side: run the code, send exactly one record, end.
void child_side(const ForkSync::Code& code, detail::UniqueFd& read_end, detail::UniqueFd& write_end) {
    const auto encoder = Sereal::Encoder::create();
    if (!read_end.close_checked()) die_errno("The child failed to close the result pipe");
    Object record;
    std::exception_ptr failure;
    try {
        record = Object{{"_return", code()}};
    } catch (const Exception& e) {
        failure = std::current_exception();
        record = record_from_exception(e);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        record = record_from_text(e.what());
    }
    std::string document;
    try {
        document = encoder.encode(record);
    } catch (const Sereal::EncodeError&) {
        ErrnoGuard keep;
        document = encoder.encode(JSON::Sanitize::filter_to_json(record));
    }
    write_all(write_end.get(), document);
    if (!write_end.close_checked()) die_errno("The child failed to close the result pipe");
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

ForkSync::ForkSync(Code code) : ForkSync(nullptr, std::move(code), quiet.value_or(false)) {}

ForkSync ForkSync::new_quiet(Code code) { return ForkSync(nullptr, std::move(code), true); }

ForkSync ForkSync::new_with_parent_callback(std::function<void()> parent, Code code) {
    return ForkSync(std::move(parent), std::move(code), quiet.value_or(false));
}

ForkSync::ForkSync(std::function<void()> parent, Code code, bool quiet_child) {
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    detail::Pipe pipe;
    if (!detail::make_pipe(pipe)) die_errno("The system failed to create a pipe for a child's result");
    const auto decoder = Sereal::Decoder::create();
    auto body = [&] { child_side(code, pipe.read, pipe.write); };
    _pid = quiet_child ? ForkAsync::do_in_child_quiet(body) : ForkAsync::do_in_child(body);
    detail::ChildGuard child(_pid, Kill::Single::safekill_single_pid);
    if (!pipe.write.close_checked()) Velmor::detail::warn("The system failed to close a pipe: " + errno_text(errno));
    if (parent) {
        try {
            parent();
        } catch (const std::exception& e) {
            Velmor::detail::warn(std::string("The parent's part of a forked call failed: ") + e.what());
        }
    }

    // The whole record first, then the wait: a child blocked on a full pipe
    // would otherwise never end.
    std::string document;
    std::string read_error;
    if (const int error = detail::read_to_end(pipe.read.get(), child, document))
        read_error = "The system failed to read a child's result: " + errno_text(error);
    pipe.read.reset();
    child.release();
    _CHILD_ERROR = detail::wait_child(_pid, Kill::Single::safekill_single_pid);

    Value record;
    if (!read_error.empty()) {
        _retrieve_err = read_error;
    } else if (document.empty()) {
        _retrieve_err = "The child ended without sending a result.";
    } else {
        try {
            record = decoder.decode(document);
            if (!record.is_object()) throw PlainError("The child's result is not a map.");
        } catch (const std::exception& e) {
            _retrieve_err = std::string("The child's result could not be read: ") + e.what();
            record = Value();
        }
    }
    if (!record.is_object()) return;

    if (const Value* r = record.find("_return"); r && r->is_array()) _return = r->as_array();
    if (const Value* e = record.find("_exception")) _exception = *e;
    if (const Value* t = record.find("_full_exception_text"); t && !t->is_null()) _full_exception_text = t->to_string();
    const Value* s = record.find("_structured_exception");
    if (s && s->is_object() && s->find("class") && is_true(*s->find("class"))) {
        UntrustedException::Options u;
        u.class_ = s->find("class")->to_string();
        if (const Value* v = s->find("string")) u.string = v->to_string();
        if (const Value* v = s->find("longmess")) u.longmess = v->to_string();
        if (const Value* m = s->find("metadata"); m && m->is_object()) u.metadata = m->as_object();
        if (const Value* n = s->find("metadata_errno"); n && n->is_number()) u.metadata["error"] = n->to_int();
        _structured_exception.emplace(std::move(u));
    }
}

int ForkSync::had_error() const {
    const bool failed = CHILD_ERROR().value_or(0) != 0 || !_exception.is_null() || !_retrieve_err.empty();
    return failed ? 1 : 0;
}

std::optional<Array> ForkSync::do_in_child(Code code) {
    const ForkSync run(std::move(code));
    detail::set_child_status(run.CHILD_ERROR().value_or(-1));
    if (!run.retrieve_error().empty() || !run.return_() || run.CHILD_ERROR().value_or(0) != 0) return std::nullopt;
    return run.return_();
}

Value ForkSync::do_in_child_scalar(std::function<Value()> code) {
    auto list = do_in_child([&code] { return Array{code()}; });
    if (!list || list->empty()) return Value();
    return list->back();
}

}  // namespace Velmor
