// The transport controls of the score game as an interface: play, stop,
// pause and seek to a beat, with four reserved slots that do nothing. The
// score game implements it beside its widget listeners; nothing in the
// program calls through it today. Main thread only.
#pragma once

class SCRLControlListener {
public:
    virtual ~SCRLControlListener() = default;

    virtual void controlReserved0() = 0;
    virtual void controlReserved1() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    // beat: the score position to go to, in beats from the start.
    virtual void seek(double beat) = 0;
    virtual void controlReserved6(int value) = 0;
    virtual void controlReserved7(int first, int second) = 0;
};
