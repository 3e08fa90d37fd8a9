#include "world/SnowPack.h"

#include "render/Canvas.h"

namespace kestrove {

CGFloat rippleValue(int64_t, uint64_t) {
    return 0;
}
CGFloat ripple(CGFloat, uint64_t) {
    return 0;
}

SnowPack::Section::Section(const Bank&, CGFloat) {}

SnowPack::Bank::Bank(const Shelf& s) : shelf(s) {
    columns.resize(2);
}
void SnowPack::Bank::resize(CGFloat) {}
int SnowPack::Bank::index(CGFloat) const {
    return 0;
}
CGFloat SnowPack::Bank::depth(CGFloat) const {
    return 0;
}
void SnowPack::Bank::change(int, CGFloat) {}
void SnowPack::Bank::note(CGFloat) {}
bool SnowPack::Bank::open(CGFloat) const {
    return false;
}

SnowPack::BankMap::BankMap() {}
SnowPack::Bank* SnowPack::BankMap::find(uint64_t) const {
    return nullptr;
}
std::unique_ptr<SnowPack::Bank> SnowPack::BankMap::put(std::unique_ptr<Bank>) {
    return nullptr;
}
std::unique_ptr<SnowPack::Bank> SnowPack::BankMap::take(uint64_t) {
    return nullptr;
}
void SnowPack::BankMap::clear() {}

SnowPack::SnowPack() : ledger(std::make_shared<Ledger>()) {}
void SnowPack::update(const SceneFrame&, bool, bool) {}
void SnowPack::draw(Canvas&, bool, std::optional<std::span<const Shelf>>,
                    const std::function<void(const Shelf&)>&) {}
void SnowPack::draw(Canvas&, const Bank&, CGFloat) {}
CGFloat SnowPack::displace(Bank&, CGFloat, CGFloat, CGFloat, std::optional<CGPoint>) {
    return 0;
}
void SnowPack::pour(uint64_t, CGFloat, CGFloat) {}
void SnowPack::rebuild(Bank&) {}
void SnowPack::bid(std::unique_ptr<Bank>, bool) {}
void SnowPack::clear() {}
CGFloat SnowPack::height(uint64_t, CGFloat) const {
    return 0;
}

} // namespace kestrove
