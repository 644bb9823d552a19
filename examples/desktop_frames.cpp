// Encodes what a remote-desktop viewer sends for pasted text and for a large scroll.
#include <zendrova/desktop/DesktopClientRecordEncoder.hpp>

#include <iostream>
#include <string>

int main() {
    using R = zendrova::DesktopClientRecord;
    // Long text splits between user-perceived characters into frames the host accepts.
    const std::string pasted(10'000, 'x');
    const auto textFrames = zendrova::DesktopClientRecordEncoder::frames(R::Text{pasted});
    std::cout << "text of " << pasted.size() << " bytes: " << textFrames.size() << " frames\n";

    // A large scroll goes out in steps of at most 64 lines.
    R::Scroll scroll;
    scroll.dy = -200;
    const auto scrollSteps = zendrova::DesktopClientRecordEncoder::splitScroll(scroll);
    std::cout << "scroll of " << scroll.dy << " lines: " << scrollSteps.size() << " steps\n";
    for (const auto& frame : zendrova::DesktopClientRecordEncoder::frames(scroll)) {
        std::cout << "  frame of " << frame.size() << " bytes\n";  // written to the desktop socket as is
    }
    return 0;
}
