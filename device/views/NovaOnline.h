// The online readout view: the device's record and event lists, fetched when the user clicks
// their roots, with download, deletion and display of the listed files.
//
// Threads: user-interface thread only.
#pragma once

#include "NovaBaseLayout.h"

namespace mv {

class TFormOnline : public TFormLayout {
    Q_OBJECT
public:
    explicit TFormOnline(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormOnline() override;

    // Creates the two roots once the device is connected; the lists come on a click.
    void ConnEst(TSender Sender, bool Connected) override;

private:
    void FormCreate();
};

} // namespace mv
