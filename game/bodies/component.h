// The empty base of every component of a body.
#pragma once

class cssBodyComponent {
public:
    virtual ~cssBodyComponent() = default;
    // The weight query: 0.0 for most components.
    virtual float fGetWeight() const { return 0.0f; }
};
