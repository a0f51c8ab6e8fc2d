// The small "Tag" button under an empty sheet's title, opening the sheet-tag picker.
import { TagIcon } from 'lucide-react';
import { Button } from '../../ui/button.tsx';
import { TagPickerMenu } from './actions/SheetMenu.tsx';

export interface EmptySheetTagButtonProps {
  sheetId: string;
  tagIds: readonly string[];
}

export function EmptySheetTagButton({ sheetId, tagIds }: EmptySheetTagButtonProps) {
  return (
    <TagPickerMenu
      sheetId={sheetId}
      tagIds={tagIds}
      trigger={
        <Button variant="ghost" size="xs" className="text-muted-foreground hover:text-foreground">
          <TagIcon />
          Tag
        </Button>
      }
    />
  );
}
