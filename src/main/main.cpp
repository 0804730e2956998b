// The entry point of each edition executable; the edition is chosen by the
// configuration generated for it at build time.
#include "app/startup.h"
#include "assets/asset_table.h"
#include "config/context.h"
#include "platform/gtk/gtk_backend.h"

int main() {
  orvel::app::program_main(orvel::app::EditionBuild{
      .generated_context = [] { return orvel::config::generated_context(orvel::assets::page_asset_table()); },
      .make_backend = [] { return orvel::platform::gtk::make_backend(); },
  });
}
