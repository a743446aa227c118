// The conversion of every image of a job.
#include <new>
#include <set>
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
  } else {
    reporter.NotConverted();
  }
}

}  // namespace

void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter) {
  IntakeRules rules;
  rules.powerOfTwoOnly = job.options.noCheck;
  SourceImage image;
  // The targets already taken by an image of this run: x.png and x.tga both
  // make x.wal, and the first in list order keeps it.
  std::set<std::string> targets;
  for (size_t index = 0; index < job.images.size(); ++index) {
    const std::string& entry = job.images[index];
    auto unavailable = job.unavailable.find(index);
    if (unavailable != job.unavailable.end()) {
      reporter.Line(unavailable->second);
      reporter.NotConverted();
      continue;
    }
    if (targets.count(OutputNameFor(entry)) != 0) {
      reporter.Line(entry + ": same texture as an earlier image!");
      reporter.NotConverted();
      continue;
    }
    try {
      std::string target;
      Status intake = IntakeEntry(entry, rules, image, target);
      if (!intake.ok()) {
        reporter.Show(intake);
        reporter.NotConverted();
        continue;
      }
      targets.insert(target);
      if (policy.Confirm(target)) WriteTexture(job, image, target, reporter);
    } catch (const std::bad_alloc&) {
      // Nothing was written (an unfinished texture is abandoned); the
      // memory goes back before the next image.
      image = SourceImage{};
      reporter.Line(entry + ": unable to read!");
      reporter.NotConverted();
    }
  }
}

}  // namespace kaltex
