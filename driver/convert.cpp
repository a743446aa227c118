// The conversion of every image of a job.
#include <new>
#include <string>

#include "driver/driver.h"

namespace kaltex {
namespace {

// Writes one accepted image to its target.
void WriteTexture(const Job& job, const SourceImage& image, const std::string& target,
                  Reporter& reporter) {
  WalPlan plan;
  Status status = PlanWalTexture(image, target, plan);
  if (status.ok()) {
    reporter.Line("Writing " + plan.path + "...");
    if (!plan.header.nextName.empty()) reporter.Line("Next frame: " + plan.header.nextName);
    status = WriteWalTexture(plan, image, job.palette, job.options.alphaThreshold);
  }
  reporter.Show(status);
  if (status.ok()) {
    reporter.TextureWritten();
  } else if (status.code == WAL_WRITE_FAILED) {
    reporter.WriteFailed();
  }
}

}  // namespace

void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter) {
  IntakeRules rules;
  rules.powerOfTwoOnly = job.options.noCheck;
  SourceImage image;
  for (const std::string& entry : job.images) {
    try {
      std::string target;
      Status intake = IntakeEntry(entry, rules, image, target);
      if (!intake.ok()) {
        reporter.Show(intake);
        continue;
      }
      if (policy.Confirm(target)) WriteTexture(job, image, target, reporter);
    } catch (const std::bad_alloc&) {
      // Nothing was written (an unfinished texture is abandoned); the
      // memory goes back before the next image.
      image = SourceImage{};
      reporter.Line(entry + ": unable to read!");
    }
  }
}

}  // namespace kaltex
