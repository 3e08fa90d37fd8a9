#pragma once
// Folder icons as GNOME Files, Nemo, Caja and Thunar keep them: the `metadata::custom-icon` attribute in
// GIO's metadata (kept by gvfs, by path). GIO has no compare-and-set: the value is read again just before
// and just after each change, which leaves a window of one bus call to another program's write.
#include <string>

#include "platform/files/IconStore.h"

namespace kestrove {

class GioMetadataStore final : public IconStore {
public:
    // Whether GIO lists "metadata" among the writable namespaces of the folder `path`.
    static bool available(const std::string& path);

    std::string name() const override { return "gio"; }
    IconRecord read(const StoreFolder& folder) override;
    std::string referenceFor(const std::string& picture) const override;
    StoreWrite set(const StoreFolder& folder, const std::optional<std::string>& expected,
                   const std::string& reference) override;
    StoreWrite remove(const StoreFolder& folder, const std::string& expected) override;
};

} // namespace kestrove
