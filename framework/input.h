// Module input: queries over the current input device, which the delegate sets at start.
// Main thread only. With no device set every query reads as nothing pressed, at 0.
#pragma once

#include <memory>

#include "framework/input_device.h"

void inputInit();  // every global of the module to its initial value

void SetInputDevice(std::shared_ptr<InputDevice> dev);
std::shared_ptr<InputDevice> GetInputDevice();

bool KeyDown(int key);
int KeyHit(int key);
int GetChar();  // next character typed since the last update, 0 when none is left
bool MouseDown(int button);  // button 0 left, 1 right, 2 middle
float MouseX();
float MouseY();
bool TouchDown(int i);
float TouchX(int i);
float TouchY(int i);
bool JoyDown(int button, int unit);
float JoyX(int index, int unit);
float JoyY(int index, int unit);
