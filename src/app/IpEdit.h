#pragma once
// An IPv4 address edit: four decimal parts of 0-255 separated by dots, read and written as
// dotted text or as a 32-bit number (first part most significant).

#include <QLineEdit>

#include <cstdint>

namespace zlv {

class TIpEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TIpEdit(QWidget* parent = nullptr);

    // The address as dotted text with each part in plain decimal ("010.0.0.1" reads as
    // "10.0.0.1"); parts left empty count as 0.
    QString address() const;
    void setAddress(const QString& dotted);
    uint32_t value() const;
    void setValue(uint32_t v);

    // Splits dotted text into the number; false when it is not four parts of 0-255.
    static bool Parse(const QString& text, uint32_t& v);
};

} // namespace zlv
