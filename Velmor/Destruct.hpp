// Velmor::Destruct: whether the process is in its final destruction phase,
// and a base class that reports objects that live until then.
//
// The phase begins when the end-of-program path starts (main() calls
// enter_global_destruction() before the end-of-program hook) or when exit()
// runs its handlers; it never ends.  Objects destroyed after that see
// in_global_destruction() true.
#pragma once

namespace Velmor::Destruct {

/// 1 once the final destruction phase has begun, else 0.
int in_global_destruction() noexcept;
/// 1 when in the final destruction phase outside the unit tests, else 0.
int in_dangerous_global_destruction() noexcept;
/// Marks the start of the final destruction phase (sticky).
void enter_global_destruction() noexcept;

/// Set by the unit test program: destruction during the final phase is not
/// dangerous there.
inline bool test_harness_loaded = false;

/// A base class whose destruction in the final phase is reported as a
/// warning (the object lived until the end of the process).
class DestroyDetector {
  public:
    /// When true, every destruction is reported.
    inline static bool _DEBUG = false;

    /// `name` says what the object is in the warning (a static text).
    explicit DestroyDetector(const char* name = "object") noexcept : name_(name) {}
    DestroyDetector(const DestroyDetector&) = default;
    DestroyDetector& operator=(const DestroyDetector&) = default;
    virtual ~DestroyDetector();

  private:
    const char* name_;
};

}  // namespace Velmor::Destruct
