#pragma once
// GLib's "signals" member names clash with Qt's keywords: this header comes before any Qt header.
#include <gmime/gmime.h>

#include <utility>

// Small helpers around GMime's C API: one-time initialisation and owning references.
namespace gmime {

// g_mime_init exactly once per process (thread-safe).
void ensureInit();

// Parser options shared by every parse: loose compliance, UTF-8 then the Turkish Windows code page
// as fallbacks for undeclared 8-bit header text. Owned by this module, never freed.
GMimeParserOptions *parserOptions();

// Owns one GObject reference; unrefs it on destruction.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T *adopted) : p_(adopted) {}
    ~Ref() { reset(); }
    Ref(const Ref &o) : p_(o.p_)
    {
        if (p_)
            g_object_ref(p_);
    }
    Ref &operator=(const Ref &o)
    {
        Ref copy(o);
        std::swap(p_, copy.p_);
        return *this;
    }
    Ref(Ref &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref &operator=(Ref &&o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    // Takes an additional reference on a borrowed pointer.
    static Ref share(T *borrowed)
    {
        if (borrowed)
            g_object_ref(borrowed);
        return Ref(borrowed);
    }
    void reset()
    {
        if (p_)
            g_object_unref(p_);
        p_ = nullptr;
    }
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

// Frees a g_malloc'ed string on destruction.
class CString {
public:
    explicit CString(char *adopted) : p_(adopted) {}
    ~CString() { g_free(p_); }
    CString(const CString &) = delete;
    CString &operator=(const CString &) = delete;
    const char *get() const { return p_; }

private:
    char *p_;
};

} // namespace gmime
