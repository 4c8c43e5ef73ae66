#pragma once

#include <string>

// The latest decoded reading, read by the log and the chart.
struct CurrentReading
{
    std::string ReadingValueText;
    std::string ReadingModeText;  // "AC", "DC" or empty
    std::string ReadingAutoText;  // "AUTO", "MANU" or empty
    std::string ReadingUnitText;  // symbol-font characters: "mV", "k*", "#", ...
    float ReadingNumber = 0.0f;   // display count, decimal point ignored
};

// Program-wide values that live from frame to frame and the inputs the common
// tail reads. Start values are those the window gives them at start-up.
struct ReadingState
{
    float MaxSeen = -4001.0f;
    float MinSeen = 4001.0f;
    std::string MaxValueText;
    std::string MinValueText;
    std::string LastUnitText = "113"; // matches no unit text: the first frame resets the scale
    int PrevPointPos = 0;
    bool FrequencyMode = false;       // the last family-A frame had the hertz bit
    int DataAliveCount = 0;           // 100 ms ticks since the last decoded frame

    // Read by the common tail; owned by the limits, the chart and the model variant.
    float UpperLimit = 4002.0f;
    float LowerLimit = -4002.0f;
    bool SetMaxB = false;             // upper limit active
    bool SetMinB = false;             // lower limit active
    bool BtFill = true;               // area series shown
    bool FollowLastPage = true;
    bool IFRendo = true;              // model variant boxes the decoders read
    bool IFPardo = false;
};
