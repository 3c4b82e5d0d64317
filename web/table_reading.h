#pragma once

// What the page's table functions share: the bytes of a table read from
// JavaScript, and talvern-cli's options for a table from the page's.

#include "table_text/table.h"
#include "table_text/text_source.h"

#include <emscripten/val.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace talvern::web {

// Bytes from JavaScript: `reader.read(size)` gives a Uint8Array of at most
// `size` bytes (empty at the end), or null when the input cannot be read.
class JsSource final : public table_text::ByteSource {
public:
    explicit JsSource(emscripten::val reader) : reader_(std::move(reader)) {}

    [[nodiscard]] std::size_t Read(char *buffer, std::size_t size) override {
        if (failed_) return 0;
        const emscripten::val chunk = reader_.call<emscripten::val>("read", static_cast<double>(size));
        if (chunk.isNull() || chunk.isUndefined()) {
            failed_ = true;
            return 0;
        }
        const std::size_t n = std::min(size, chunk["length"].as<std::size_t>());
        emscripten::val(emscripten::typed_memory_view(n, reinterpret_cast<unsigned char *>(buffer)))
            .call<void>("set", chunk.call<emscripten::val>("subarray", 0, static_cast<double>(n)));
        return n;
    }
    [[nodiscard]] bool Failed() const override { return failed_; }

private:
    emscripten::val reader_;
    bool failed_ = false;
};

// talvern-cli's options for a table, from the page's (see bindings_table.cpp).
[[nodiscard]] table_text::TableOptions TableOptionsOf(const emscripten::val &page);

} // namespace talvern::web
