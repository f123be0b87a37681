// An array in host memory (MemAlloc) that gives itself back (MemFree) when it goes: per-job
// tables and page buffers of the schemes live in host memory, and a scheme that holds many of
// them, per socket and per region, keeps them in these instead of in loose pointers.
#pragma once
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ProgAPI.h"
#include "basetypes.h"
#include "platform/LM_Phapi.h"

template <class T>
class HostArray {
    static_assert(std::is_trivially_copyable<T>::value, "host memory holds plain records only");

public:
    HostArray() = default;
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    HostArray(HostArray&& o) noexcept : m_api(o.m_api), m_p(o.m_p), m_n(o.m_n) {
        o.m_p = nullptr;
        o.m_n = 0;
    }
    HostArray& operator=(HostArray&& o) noexcept {
        if (this != &o) {
            Release();
            m_api = o.m_api;
            m_p = o.m_p;
            m_n = o.m_n;
            o.m_p = nullptr;
            o.m_n = 0;
        }
        return *this;
    }
    ~HostArray() { Release(); }

    // n elements, every byte `fill`. A host without memory, or a size the host's 32-bit
    // request cannot carry, is an internal error reported at the caller's line and file.
    void Make(FlashProgAPI* api, size_t n, u8 fill, u16 line, const char* file) {
        Release();
        m_api = api;
        const size_t bytes = n * sizeof(T);
        if (n > 0xFFFFFFFFu / sizeof(T))
            ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: host memory request too large");
        m_p = static_cast<T*>(api->MemAlloc(static_cast<u32>(bytes)));
        if (!m_p) ExcErrorMsg(ERR_ASSERT, line, file, "assert failed: MemAlloc() != NULL");
        m_n = n;
        std::memset(static_cast<void*>(m_p), fill, bytes);
    }
    void Fill(u8 fill) {
        if (m_p) std::memset(static_cast<void*>(m_p), fill, m_n * sizeof(T));
    }
    void Release() {
        if (m_p) m_api->MemFree(m_p);
        m_p = nullptr;
        m_n = 0;
    }

    T* get() { return m_p; }
    const T* get() const { return m_p; }
    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    T& operator[](size_t k) { return m_p[k]; }
    const T& operator[](size_t k) const { return m_p[k]; }

private:
    FlashProgAPI* m_api = nullptr;
    T* m_p = nullptr;
    size_t m_n = 0;
};
