#pragma once

class QWidget;

// How the application shows in the desktop's task bar. An accessory application keeps its
// windows out of the task bar while its status-bar icon is in a tray (without a tray the
// windows stay listed, or nothing would lead back to them).
namespace ActivationPolicy {

enum class Policy { Regular, Accessory };

void setActivationPolicy(Policy policy);
Policy activationPolicy();

// Applies the policy to `window` now and every time it is shown.
void manageWindow(QWidget *window);

// Whether `window` should stay out of the task bar under the present policy.
bool windowSkipsTaskbar();

} // namespace ActivationPolicy
