#pragma once
// The locale's order of texts for lists the user reads, by ICU collation in every locale: case
// ignored (texts that differ only in case are equal), accents and punctuation counted, digits one by
// one, canonically equivalent forms equal. Qt's QCollator orders by code point under the C locale
// (LANG=C.UTF-8), which would put every lower-case title after the capitalised ones.
//
// One object per thread; making one is cheap.

#include <memory>
#include <string>

#include <QLocale>
#include <QString>

namespace harmolade {

class TextOrder {
public:
    explicit TextOrder(const QLocale& locale = QLocale());
    ~TextOrder();
    TextOrder(const TextOrder&) = delete;
    TextOrder& operator=(const TextOrder&) = delete;

    // Negative, zero or positive as `a` comes before, with or after `b`.
    int compare(const QString& a, const QString& b) const;
    // Bytes that compare (as std::string does) the way their texts do.
    std::string sortKey(const QString& text) const;

private:
    struct Collation;
    std::unique_ptr<Collation> collation_;
};

}  // namespace harmolade
