// The budget in force: the host's, or the block sizes a test chose.
#include "platform/data/block_budget.h"

namespace platform {
namespace {

BlockBudget chosenSizes;  // sizes of 0: the host's

}  // namespace

BlockBudget blockBudget() {
  BlockBudget budget = hostBlockBudget();
  if (chosenSizes.inputBlock > 0) {
    budget.inputBlock = chosenSizes.inputBlock;
    budget.outputBlock = chosenSizes.outputBlock;
  }
  return budget;
}

void useBlockSizes(std::size_t inputBlock, std::size_t outputBlock) {
  chosenSizes.inputBlock = inputBlock;
  chosenSizes.outputBlock = outputBlock;
}

}  // namespace platform
