// A placeholder object the user-interface files instantiate for their menus.
// It has no behaviour of its own.
#pragma once

#include <QObject>

namespace ventaro {

class MenuController : public QObject
{
    Q_OBJECT

public:
    explicit MenuController(QObject* parent = nullptr) : QObject(parent) {}
    void awakeFromNib() {}
};

} // namespace ventaro
