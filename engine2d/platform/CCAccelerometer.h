// The accelerometer of the engine's input model. Linux desktops have none:
// the delegate and the interval are accepted and ignored, so no sample ever
// arrives. Main thread only.
#pragma once

namespace engine2d {

// One accelerometer sample.
class CCAcceleration {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class CCAccelerometerDelegate {
public:
    virtual ~CCAccelerometerDelegate() {}
    virtual void didAccelerate(CCAcceleration* pAccelerationValue) { (void)pAccelerationValue; }
};

class CCAccelerometer {
public:
    void setDelegate(CCAccelerometerDelegate* pDelegate) { (void)pDelegate; }
    void setAccelerometerInterval(float interval) { (void)interval; }
};

} // namespace engine2d
