// Test helper: loads a built ".qmx" from the program folder with dlopen and
// calls its entries the way a host does, with buffers of exactly the size
// the interface promises (so AddressSanitizer sees any access beyond them).
#ifndef QMX_LOADER_H
#define QMX_LOADER_H

#include "qmx_library.h"
#include "qmx_plugin.h"
#include "qmx_text.h"

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qmxtest {

struct Call {
    int result = 0;
    std::string description;
    std::string output;
};

inline std::string program_dir()
{
#ifdef QMX_PROGRAM_DIR
    return QMX_PROGRAM_DIR;
#else
    return ".";
#endif
}

class QmxLibrary {
public:
    // Loads "<program folder>/<name>.qmx". Libraries stay loaded: a plug-in
    // may own windows and static state for the life of the process.
    explicit QmxLibrary(const std::string &name) : path_(program_dir() + "/" + name + ".qmx")
    {
        std::string why;
        handle_ = qmx::open_library(path_.c_str(), qmx::binding::now, &why);
        if (!handle_)
            throw std::runtime_error(std::string("cannot load ") + path_ + ": " + why);
        const qmx::entries found = qmx::find_entries(handle_);
        classic_ = found.classic;
        extended_ = found.extended;
        configure_ = found.configure;
        fanout_ = found.runner;
    }

    const std::string &path() const { return path_; }
    bool has_classic() const { return classic_ != nullptr; }
    bool has_extended() const { return extended_ != nullptr; }
    bool has_configure() const { return configure_ != nullptr; }
    bool is_fanout() const { return fanout_; }
    void *symbol(const char *name) const { return dlsym(handle_, name); }

    // The classic entry: the data in a buffer of exactly its length byte and
    // characters (cut to 255 as hosts do), both texts in 256-byte buffers.
    Call classic(int symbology, std::string_view data, std::string_view description = {},
                 std::string_view output = {}, int display = 0) const
    {
        if (!classic_)
            throw std::runtime_error(path_ + " has no classic entry");
        auto in = data_text(data);
        auto desc = text(description);
        auto out = text(output);
        Call call;
        call.result = classic_(symbology, in.get(), desc.get(), out.get(), display);
        call.description = qmx::text_view(desc.get());
        call.output = qmx::text_view(out.get());
        return call;
    }

    // The extended entry with two buffers of size bytes.
    Call extended(int symbology, std::string_view data, std::string_view description = {},
                  std::string_view output = {}, int display = 0, int size = QMX_EX_BUFFER_SIZE) const
    {
        if (!extended_)
            throw std::runtime_error(path_ + " has no extended entry");
        auto in = data_text(data);
        auto desc = buffer(description, size);
        auto out = buffer(output, size);
        Call call;
        call.result = extended_(symbology, in.get(), size, desc.get(), out.get(), display, 0, 0);
        call.description = qmx::buffer_view(desc.get(), size);
        call.output = qmx::buffer_view(out.get(), size);
        return call;
    }

    int configure(int action, const char *settings_path) const
    {
        if (!configure_)
            throw std::runtime_error(path_ + " has no settings entry");
        return configure_(action, settings_path, 0);
    }

private:
    // The data as a plug-in text in a buffer of exactly its size.
    static std::unique_ptr<unsigned char[]> data_text(std::string_view data)
    {
        auto in = std::make_unique<unsigned char[]>(qmx::text_length(data.size()) + 1u);
        qmx::to_text(in.get(), data);
        return in;
    }

    static std::unique_ptr<unsigned char[]> text(std::string_view s)
    {
        auto t = std::make_unique<unsigned char[]>(QMX_TEXT_SIZE);
        qmx::to_text(t.get(), s);
        return t;
    }

    static std::unique_ptr<char[]> buffer(std::string_view s, int size)
    {
        auto b = std::make_unique<char[]>(static_cast<size_t>(size));
        qmx::to_buffer(b.get(), size, s);
        return b;
    }

    std::string path_;
    void *handle_ = nullptr;
    TPluginFunc classic_ = nullptr;
    TPluginFuncEx extended_ = nullptr;
    TPlugInConfigureFunc configure_ = nullptr;
    bool fanout_ = false;
};

} // namespace qmxtest

#endif
