/*
 * Compares texts and builds sort keys with one ICU collator, set up in the constructor and used by
 * both methods. If the locale's collator cannot be made, the root one takes its place; if that
 * fails too, both methods fall back to Qt's case-insensitive handling. Keys are comparable only
 * with keys from an object set up the same way.
 */
#include "shared/TextOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace harmolade {

// Defined here so that the header needs no ICU include.
struct TextOrder::Collation {
    std::unique_ptr<icu::Collator> collator;
};

namespace {

// Qt's "C" locale orders like ICU's root; ICU's own POSIX locale would order by code point again.
icu::Locale collationLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C) return icu::Locale::getRoot();
    return icu::Locale(locale.name().toLatin1().constData());
}

// QString and ICU both hold UTF-16, so no conversion is needed; the pointer is good only while the
// text lives unchanged.
const UChar* units(const QString& text) { return reinterpret_cast<const UChar*>(text.utf16()); }

}  // namespace

TextOrder::TextOrder(const QLocale& locale) : collation_(std::make_unique<Collation>()) {
    UErrorCode status = U_ZERO_ERROR;
    collation_->collator.reset(icu::Collator::createInstance(collationLocale(locale), status));
    if (U_FAILURE(status) || !collation_->collator) {
        // ICU calls do nothing when handed a failed status, so it must be cleared before the
        // second try.
        status = U_ZERO_ERROR;
        collation_->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collation_->collator) return;
    // Secondary strength: letters and their accents count, case does not.
    collation_->collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    // With normalization on, "é" as one code point equals "e" followed by a combining accent.
    collation_->collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    // Digits are compared one by one, so "10" comes before "2".
    collation_->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_OFF, status);
    collation_->collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
}

// Defaulted here, where Collation is complete, because the unique_ptr must be able to delete it.
TextOrder::~TextOrder() = default;

int TextOrder::compare(const QString& a, const QString& b) const {
    if (!collation_->collator) return a.compare(b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collation_->collator->compare(units(a), static_cast<int32_t>(a.size()), units(b),
                                                                  static_cast<int32_t>(b.size()), status);
    if (U_FAILURE(status)) return a.compare(b, Qt::CaseInsensitive);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string TextOrder::sortKey(const QString& text) const {
    if (!collation_->collator) return text.toCaseFolded().toStdString();
    const auto length = static_cast<int32_t>(text.size());
    // A first guess at the size: 5 code units get 36 bytes. getSortKey returns the size it needs
    // even when the buffer is too small, so one retry with that size is enough.
    std::string key(static_cast<std::size_t>(length) * 4 + 16, '\0');
    int32_t needed = collation_->collator->getSortKey(units(text), length, reinterpret_cast<uint8_t*>(key.data()),
                                                      static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = collation_->collator->getSortKey(units(text), length, reinterpret_cast<uint8_t*>(key.data()),
                                                  static_cast<int32_t>(key.size()));
    }
    // The key ends with a zero byte, which every key has and no comparison needs.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
    return key;
}

}  // namespace harmolade
